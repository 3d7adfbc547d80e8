// Plug-in area events, the area description and the calls of outside routines.
#include "forms/runtime/PluginAreas.h"

#include "forms/appearance/AppearanceStart.h"
#include "forms/appearance/VI_Handler.h"
#include "forms/appearance/VI_Manager.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DragFrames.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/EventEnabling.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/runtime/VFormObject_Plugin.h"
#include "forms/services/EntryServices.h"
#include "framework/windows/VDragDrop.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/services/InterpreterServices.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginLoader.h"
#include "support/resources/StructureFile.h"
#include "toolbox/Controls.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace formrec;

namespace {

constexpr int16_t kErrNoSuchRoutine = -9939;
// Codes of the events the filter and the host read.
constexpr int16_t kWhatSelect = kSqAreaSelect, kWhatDeselect = kSqAreaDeselect;
constexpr int16_t kWhatActivate = kSqAreaActivate, kWhatDeactivate = kSqAreaDeactivate;
constexpr int16_t kWhatPrint = kSqAreaPrint;
// The events a dialog's routine never takes for the area: the drag's (26) and the
// plug-in protocol's own (600 to 650).
bool DialogRoutineTakes(int16_t what) { return what != 26 && (what < 600 || what > 650); }

// The event record that senders and areas share. A sender fills it before SendAreaEvent, which
// works on a copy and writes that copy back, so the area's answers are read here afterwards. A
// sender that may run during another event saves it first and restores it.
AreaEvent gCurrentEvent {};
// Takes the place of the area's own rectangle in the print event, so it has to be set before that
// event is sent.
TbRect gPrintingRect {};

// The ids of each area, by record, so that they go with it.
std::map<Handle, std::vector<uint32_t>>& AreaIds()
{
    // The key is the handle's value alone. Ids left behind when a record goes would be found again
    // by a later record that gets the same handle value.
    static std::map<Handle, std::vector<uint32_t>> ids;
    return ids;
}
// The target is kept beside the object so that a lookup can refuse an id made for another kind of
// thing. The object is not owned.
struct AreaIdEntry {
    AreaIdTarget target;
    void* object;
};
// What each id stands for; the table keeps the entry's address.
std::map<uint32_t, std::unique_ptr<AreaIdEntry>>& IdEntries()
{
    static std::map<uint32_t, std::unique_ptr<AreaIdEntry>> entries;
    return entries;
}

// One id of an area goes (a description lives for one call only).
void RetireAreaId(Handle area, uint32_t id)
{
    auto ids = AreaIds().find(area);
    if (ids != AreaIds().end())
        ids->second.erase(std::remove(ids->second.begin(), ids->second.end(), id), ids->second.end());
    // The id is retired before its entry is freed, because the gateway's table holds the entry's
    // address.
    GatewayIds().Retire(id);
    IdEntries().erase(id);
}

bool IsAreaRecord(Handle area)
{
    if (!area || !*area || !TbHandleIsValid(area) || Kind(area) != kKindActive)
        return false;
    // The subtype byte is read only once the record is known to be of the active kind; two of its
    // subtypes count as areas.
    const uint8_t subtype = Byte(area, kActiveSubtypeOffset);
    return subtype == kCtlPluginArea || subtype == kCtlExternalArea;
}

// A little-endian writer of the description.
void Put16(uint8_t* at, int32_t offset, uint16_t v)
{
    at[offset] = uint8_t(v);
    at[offset + 1] = uint8_t(v >> 8);
}
// Lowest byte first whatever the host's order: 0x12345678 is stored as 78 56 34 12.
void Put32(uint8_t* at, int32_t offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[offset + i] = uint8_t(v >> (8 * i));
}

// Routine indexes count from 1, so index 3 starts at twice the descriptor size. An index outside
// the count, or past what the table's handle really holds, gives null. The pointer is into that
// handle, so callers copy what they need before anything that could move it.
const uint8_t* Descriptor(int32_t routineIndex)
{
    int32_t count = 0;
    Handle routines = PluginRoutines(&count);
    if (!routines || !*routines || routineIndex < 1 || routineIndex > count ||
        routineIndex * kRoutineDescriptorSize > TbHandleGetSize(routines))
        return nullptr;
    return reinterpret_cast<const uint8_t*>(*routines) + (routineIndex - 1) * kRoutineDescriptorSize;
}

// Copied byte by byte because a descriptor field may lie at an odd address.
int16_t Word16(const uint8_t* d, int32_t offset)
{
    int16_t v;
    std::memcpy(&v, d + offset, 2);
    return v;
}

// The registry entry owning a routine (null none).
const LoadedPlugin* OwnerOf(int32_t routineIndex)
{
    const uint8_t* d = Descriptor(routineIndex);
    if (!d)
        return nullptr;
    // The owner is a position from 0 in the list of loaded plug-ins, and one outside the list
    // counts as no owner.
    const int32_t owner = Word16(d, kRoutineOwnerOffset);
    const auto& plugins = LoadedPlugins();
    return owner >= 0 && owner < int32_t(plugins.size()) ? &plugins[size_t(owner)] : nullptr;
}

// Who serves an area: a dialog's routine, or a plug-in routine (its index).
struct AreaServer {
    DialogHandle dialog = nullptr;
    std::string dialogArea;
    int32_t routine = 0;
    // Set when the title asks for a routine by number. Such an area is called without the clip,
    // and its result is not put in its variable.
    bool byNumber = false;
    bool Found() const { return dialog != nullptr || routine > 0; }
};

// The order decides: a dialog's routine first, then the number, then the chart, then the name. The
// first case that applies is final, so a bad number is not followed by a search by name.
AreaServer FindAreaServer(Handle area, int16_t what)
{
    AreaServer s;
    if (DialogRoutineTakes(what))
        if (DialogHandle dialog = DialogOfAreaObject(area, &s.dialogArea)) {
            s.dialog = dialog;
            return s;
        }
    uint8_t title[256] = {};
    const int32_t size = Size(area);
    if (size > kActiveControl.text) {
        // The length byte is held to what the record contains: with 10 bytes from the text offset
        // on, a length of 40 becomes 9.
        const uint8_t n = uint8_t(std::min<int32_t>(Byte(area, kActiveControl.text), size - kActiveControl.text - 1));
        title[0] = n;
        std::memcpy(title + 1, *area + kActiveControl.text + 1, n);
    }
    if (title[0] >= 1 && title[1] == kAreaRoutineByNumber) {
        s.byNumber = true;
        // A stored number without a descriptor becomes 0, which Found() reads as no server.
        s.routine = Word(area, kAreaRoutineNumberOffset);
        if (!Descriptor(s.routine))
            s.routine = 0;
    } else if (Byte(area, kActiveSubtypeOffset) == kCtlPluginArea) {
        // The chart area: the chart plug-in's first routine, when the chart is there
        // (the registry's stand-in serves none).
        const auto& plugins = LoadedPlugins();
        // Routine k of a plug-in has the table index commandsBefore + k, so the first one is
        // commandsBefore + 1.
        if (!plugins.empty() && plugins[0].builtInKind != 1 && !plugins[0].commands.empty())
            s.routine = plugins[0].commandsBefore + 1;
    } else if (title[0] > 0) {
        if (title[0] > 31)
            title[0] = 31;
        // The index found is written into the record, where BuildAreaDescription reads it; a
        // failed search leaves the former number in place.
        s.routine = FindAreaRoutine(title);
        if (s.routine > 0)
            SetWord(area, kAreaRoutineNumberOffset, int16_t(s.routine));
    }
    return s;
}

// The window port under the current port, when the current port is a window's.
TbWindow* WindowOfPort(TbPort* port)
{
    // The port is used as a window only when its address is in the window list; another port, such
    // as an offscreen one, gives null.
    auto* window = reinterpret_cast<TbWindow*>(port);
    return port && TbWindowIsListed(window) ? window : nullptr;
}

// The clip of the current port for the call: the area's visible part of its window.
class AreaClip {
public:
    AreaClip(VFormObject* object, bool clip)
    {
        // Without an object or a current port nothing is saved, active_ stays false and the
        // destructor leaves the clip alone.
        if (!clip || !object || !TbPortCurrent())
            return;
        TbClipGetRegion(saved_);
        active_ = true;
        TbRect r = object->GetRectInWindow();
        if (VFormContext* c = object->Context()) {
            const TbRect content = c->ContentRectInWindow(true);
            TbRect both {};
            // An area wholly outside the form's content gets an empty clip, so what its routine
            // draws does not show.
            if (!TbRectIntersect(r, content, &both))
                both = TbRect {};
            r = both;
        }
        TbClipSetRect(r);
    }
    ~AreaClip()
    {
        if (active_ && TbPortCurrent())
            TbClipSetRegion(saved_);
    }
    AreaClip(const AreaClip&) = delete;
    AreaClip& operator=(const AreaClip&) = delete;

private:
    bool active_ = false;
    TbScopedRegion saved_;
};

// The area's variable takes the result as a long integer unless it holds it already.
void StoreResultInVariable(VFormObject* object, int32_t result)
{
    if (!object)
        return;
    LanguageValueRecord value;
    const bool has = object->GetValue(value, nullptr, false);
    // The type counts as well as the number: a variable holding 5 as another type is still set to
    // the long integer 5. The comparison is finished before the value is cleared.
    const bool same = has && value.type == kLvLong && value.Long() == result;
    ClearValue(value);
    if (!same)
        object->SetValue(MakeLong(result), true);
}

// A dialog's routine given an area event: the event as the dialog's areas read it, and
// for the events at a point the point in the area.
int32_t CallDialogRoutine(const AreaServer& s, const AreaEvent& e, VFormObject* object)
{
    TbEventRecord event {};
    event.what = uint16_t(e.what);
    event.message = uint32_t(e.message);
    event.when = uint32_t(e.when);
    event.where = TbPoint { e.whereV, e.whereH };
    event.modifiers = uint16_t(e.modifiers);
    // Only these events hand the routine a point; for the others it gets null.
    const bool atPoint = e.what == kSqAreaClick || e.what == 37 || (e.what >= 80 && e.what <= 84);
    TbPoint inArea {};
    if (atPoint && object) {
        const TbRect r = object->GetRectInWindow();
        // A click at v 120, h 60 in an area whose top is 100 and left 50 becomes v 20, h 10.
        // Without an object the point passed stays (0, 0).
        inArea = TbPoint { int16_t(e.whereV - r.top), int16_t(e.whereH - r.left) };
    }
    return SendEventToDialogArea(s.dialog, s.dialogArea.c_str(), event, atPoint ? &inArea : nullptr);
}

// What a plug-in's routine is given for an area event (the slots of its SqRoutineCall).
struct AreaCall {
    // The slots point at these members, so what the routine writes to them is read back from here
    // after the call.
    AreaEvent event {};
    TbRect rect {};
    uint8_t name[32] = {};
    int32_t result = 0;
    // Null unless the event carries a description; the caller owns the buffer.
    uint8_t* description = nullptr;
};

void CallAreaRoutine(int32_t routine, AreaCall& c)
{
    // The order here is the order of the routine's parameters.
    void* slots[5] = { &c.event, &c.rect, c.name, &c.result, c.description };
    SqRoutineCall call { 5, slots, &c.result };
    // The entry's own answer is kept apart from the area's result and dropped; only c.result
    // counts for the area.
    int32_t answer = -1;
    CallExternalRoutineByIndex(routine, &call, &answer, true);
}

// The object of an area record, and of its context's entry the current one.
VFormObject* ObjectOfArea(Handle area) { return RuntimeObjectOf(area); }

// Carries one event to an area: finds who serves it, drops activations and selections that change
// nothing, makes the call, then stores the result in the record and, where it applies, in the
// variable. The event is taken from gCurrentEvent and put back there with the area's answers.
void SendAreaEvent(Handle area, int16_t mode, uint8_t* description)
{
    // Growing the record first puts the area fields used below inside it, even when it was stored
    // shorter.
    if (!IsAreaRecord(area) || !GrowRecord(area, kAreaRecordSize))
        return;
    // The routine may leave another resource file current, so the one found here is set again at
    // the end.
    const int16_t resFile = TbResFileGetCurrent();
    CallWithStructureResFile([&] {
        // A copy, because the routine may cause further events that overwrite gCurrentEvent while
        // this one is still running.
        AreaEvent local = gCurrentEvent;
        const int8_t state = TbHandleGetState(area);
        // Locked while the fields are read and changed; the former state is put back on both ways
        // out of this part.
        TbHandleLock(area);
        // An init call has not set its event code yet, so the code is passed explicitly for the
        // choice of server.
        AreaServer server = FindAreaServer(area, mode == kAreaCallInit ? int16_t(kSqAreaInit) : local.what);
        VFormObject* object = ObjectOfArea(area);
        if (!server.Found()) {
            TbHandleSetState(area, state);
            // This mark in message is how the senders learn that nobody served the event.
            local.message = kSqAreaNoRoutine;
            gCurrentEvent = local;
            return;
        }
        AreaCall call;
        // The rectangle comes from the printing, else from the live object, else from the record
        // itself.
        call.rect = local.what == kWhatPrint ? gPrintingRect : object ? object->GetRectInWindow() : Rect(area);
        Name(area, kActiveVariableOffset, call.name);
        // The call starts from the last stored result, so a routine that does not touch it leaves
        // the area's result as it was.
        int32_t result = int32_t(Long(area, kAreaResultOffset));
        switch (mode) {
        case kAreaCallInit:
            local.what = kSqAreaInit;
            // Both flags are cleared, so the first activation and selection after an init count as
            // changes and reach the routine.
            SetByte(area, kAreaActiveOffset, 0);
            SetByte(area, kAreaSelectedOffset, 0);
            result = 0;
            break;
        case kAreaCallDeinit: local.what = kSqAreaDeinit; break;
        case kAreaCallMoved: local.what = kSqAreaMouseMoved; break;
        default: break;
        }
        // Select, deselect, activate and deactivate reach the area only when they change its flag.
        // Selecting an area whose flag is already 1 sets the result to kAreaFiltered, and then
        // neither the call nor the storing takes place.
        auto transition = [&](int32_t offset, bool wanted) {
            if ((Byte(area, offset) != 0) == wanted) {
                result = kAreaFiltered;
                return;
            }
            SetByte(area, offset, wanted ? 1 : 0);
        };
        switch (local.what) {
        case kWhatSelect: transition(kAreaSelectedOffset, true); break;
        case kWhatDeselect: transition(kAreaSelectedOffset, false); break;
        case kWhatActivate: transition(kAreaActiveOffset, true); break;
        case kWhatDeactivate: transition(kAreaActiveOffset, false); break;
        default: break;
        }
        // The lock ends before the call, since the routine may resize the record or dispose of it.
        TbHandleSetState(area, state);
        if (result != kAreaFiltered) {
            // The clip lasts for the call and for the storing of its result, and goes at the end
            // of this block.
            AreaClip clip(object, !server.byNumber);
            call.event = local;
            call.result = result;
            call.description = description;
            if (server.dialog) {
                call.result = CallDialogRoutine(server, local, object);
            } else {
                CallAreaRoutine(server.routine, call);
                // A plug-in answers by changing the event, so its copy is taken over; a dialog's
                // routine was given a separate record.
                local = call.event;
            }
            result = call.result;
            // The area's form may have gone with what its routine did.
            if (TbHandleIsValid(area) && RuntimeObjectOf(area) == object) {
                // Reached only when the record still belongs to the same object as before the
                // call.
                SetLong(area, kAreaResultOffset, uint32_t(result));
                // A routine called by number leaves its result in the record only.
                if (!(server.byNumber && !server.dialog))
                    StoreResultInVariable(object, result);
            }
        }
        // A filtered event is written back too, so senders read a consistent record in every case.
        gCurrentEvent = local;
    });
    TbResFileSetCurrent(resFile);
}

// The drag's two answers of the area: whether it takes drops, and the structure's drags.
void DragAnswers(Handle area, uint8_t* takesDrops, uint8_t* structureDrags)
{
    VDragDropProperties settings;
    // An area without drag settings answers 0 to both questions.
    const bool has = GetDragSettings(area, &settings);
    *takesDrops = has && settings.CountFlavors(false, true) > 0 ? 1 : 0;
    *structureDrags = has && settings.HasActions(kStructureDragOption) ? 1 : 0;
}

} // namespace

AreaEvent& CurrentAreaEvent() { return gCurrentEvent; }

void SetAreaPrintingRect(const TbRect& rect) { gPrintingRect = rect; }

// Asking twice for the same area, target and object gives the same id, so a plug-in can compare
// ids. The same address under two targets has two ids. 0 means a null object, or that no id could
// be had.
uint32_t AreaIdFor(Handle area, AreaIdTarget target, void* object)
{
    if (!object)
        return 0;
    std::vector<uint32_t>& ids = AreaIds()[area];
    for (uint32_t id : ids) {
        const auto it = IdEntries().find(id);
        if (it != IdEntries().end() && it->second->target == target && it->second->object == object)
            return id;
    }
    auto entry = std::make_unique<AreaIdEntry>(AreaIdEntry { target, object });
    const uint32_t id = GatewayIds().Register(kAreaIdKind, entry.get());
    if (id == 0)
        return 0;
    // Moving the owning pointer into the table leaves the entry at the address that was
    // registered. When registration fails, the entry is freed on return.
    IdEntries()[id] = std::move(entry);
    ids.push_back(id);
    return id;
}

void* AreaIdLookup(uint32_t id, AreaIdTarget target)
{
    auto* entry = static_cast<AreaIdEntry*>(GatewayIds().Lookup(kAreaIdKind, id));
    // An id of another target gives null, so a window's id cannot pass for private data.
    return entry && entry->target == target ? entry->object : nullptr;
}

void RetireAreaIds(Handle area)
{
    const auto it = AreaIds().find(area);
    if (it == AreaIds().end())
        return;
    // Each id is retired before its entry is freed, as in RetireAreaId; the area's list goes last
    // because the loop runs over it.
    for (uint32_t id : it->second) {
        GatewayIds().Retire(id);
        IdEntries().erase(id);
    }
    AreaIds().erase(it);
}

void CallPluginAreaEvent(Handle area, int16_t mode) { SendAreaEvent(area, mode, nullptr); }

// Fills the fixed block an area reads about itself. Objects go into it as ids instead of
// addresses. The record must have been grown to kAreaRecordSize first, as both callers do.
void BuildAreaDescription(Handle area, const AreaInitCaller& caller, uint8_t out[kSqAreaDescriptionSize])
{
    // A field not set below reads as 0, for example the private data's id and size when the area
    // has none.
    std::memset(out, 0, kSqAreaDescriptionSize);
    Put16(out, kSqAdVersion, kSqAreaVersion);
    Put16(out, kSqAdRoutine, uint16_t(Word(area, kAreaRoutineNumberOffset)));
    Put16(out, kSqAdSelected, Byte(area, kAreaSelectedOffset) != 0 ? 1 : 0);
    out[kSqAdOptionByte1] = Byte(area, kAreaOptionByte1Offset);
    out[kSqAdOptionByte2] = Byte(area, kAreaOptionByte2Offset);
    Put32(out, kSqAdOptionLong1, Long(area, kAreaOptionLong1Offset));
    Put32(out, kSqAdOptionLong2, Long(area, kAreaOptionLong2Offset));
    if (Handle data = HandleInRecord(area, kAreaPrivateDataOffset, 0); data && *data) {
        Put32(out, kSqAdPrivateData, AreaIdFor(area, AreaIdTarget::PrivateData, data));
        Put32(out, kSqAdPrivateSize, uint32_t(TbHandleGetSize(data)));
    }
    // Only the low byte of the modifiers and of the message fits: a message of 0x1234 is stored as
    // 0x34.
    out[kSqAdInitModifiers] = uint8_t(caller.modifiers);
    out[kSqAdInitMessage] = uint8_t(caller.message);
    Put16(out, kSqAdInitWhereH, uint16_t(caller.whereH));
    Put16(out, kSqAdInitWhen, uint16_t(caller.when));
    // The area's look: its own, else the current one.
    appearance::VI_Handler* look = nullptr;
    // Numbers 1 to 7 name a look of the area's own; another number, or a look the manager does not
    // have, falls back to the current one.
    const int16_t n = Word(area, kActiveLookOffset);
    if (n >= 1 && n <= 7 && appearance::TheLookManager())
        look = appearance::TheLookManager()->GetHandler(n);
    if (!look)
        look = appearance::CurrentLook();
    Put32(out, kSqAdLook, appearance::LookId(look));
    Put16(out, kSqAdLookNumber, uint16_t(look ? look->LookNumber() : 0));
    uint8_t drops = 0, structure = 0;
    DragAnswers(area, &drops, &structure);
    out[kSqAdTakesDrops] = drops;
    if (drops || structure)
        out[kSqAdTakesStructureDrags] = structure;
    TbPort* port = TbPortCurrent();
    TbWindow* window = WindowOfPort(port);
    // 0 when the current port is no window's; otherwise it equals the id in the next field, since
    // target and object are the same.
    Put32(out, kSqAdWindowPort, window ? AreaIdFor(area, AreaIdTarget::Port, port) : 0);
    Put32(out, kSqAdPort, AreaIdFor(area, AreaIdTarget::Port, port));
    Put32(out, kSqAdWindow, AreaIdFor(area, AreaIdTarget::Window, window));
    Put32(out, kSqAdDevice, port ? AreaIdFor(area, AreaIdTarget::Device, port->surface) : 0);
}

void CallPluginAreaEventDescribed(Handle area, int16_t mode, const AreaInitCaller& caller)
{
    if (!IsAreaRecord(area) || !GrowRecord(area, kAreaRecordSize))
        return;
    uint8_t description[kSqAreaDescriptionSize];
    BuildAreaDescription(area, caller, description);
    const uint32_t id = AreaIdFor(area, AreaIdTarget::Description, description);
    // The id travels in message and replaces what the caller had put there.
    gCurrentEvent.message = int32_t(id);
    SendAreaEvent(area, mode, description);
    // The description lies on this function's stack, so its id must go before the return or a
    // lookup would reach dead memory.
    RetireAreaId(area, id);
}

// Starts an area in two stages. A plug-in whose registry entry sets level1536 is first sent the
// description and may answer that it wants no init; otherwise the init event follows. Both stages
// answer through gCurrentEvent, so its fields are set anew before each call.
void InitPluginAreaObject(Handle area, int32_t message, int16_t modifiers, int32_t when, int16_t whereH)
{
    if (!IsAreaRecord(area) || !GrowRecord(area, kAreaRecordSize))
        return;
    const int8_t state = TbHandleGetState(area);
    TbHandleLock(area);
    // The modifiers are the answer of the first stage. A value left from an earlier event could
    // otherwise suppress the init.
    gCurrentEvent.modifiers = 0;
    gCurrentEvent.whereV = int16_t(Byte(area, kAreaWhereVOptionOffset));
    const AreaServer server = FindAreaServer(area, kSqAreaInit);
    // A dialog's routine has no owner, so it goes straight to the init event.
    const LoadedPlugin* owner = server.routine > 0 && !server.dialog ? OwnerOf(server.routine) : nullptr;
    if (owner && owner->level1536) {
        uint8_t description[kSqAreaDescriptionSize];
        AreaInitCaller caller { message, modifiers, when, whereH };
        BuildAreaDescription(area, caller, description);
        // The data block stays where it is while the area reads it.
        Handle data = HandleInRecord(area, kAreaPrivateDataOffset, 0);
        const int8_t dataState = data ? TbHandleGetState(data) : 0;
        if (data)
            TbHandleLock(data);
        const uint32_t id = AreaIdFor(area, AreaIdTarget::Description, description);
        gCurrentEvent.what = kSqAreaDescribe;
        gCurrentEvent.message = int32_t(id);
        SendAreaEvent(area, kAreaCallAsSet, description);
        // On request the description is sent once more with the same id. The answer then standing
        // in modifiers is the one tested before the init, and a further request is not honoured.
        if (uint16_t(gCurrentEvent.modifiers) == kSqAreaAnswerAgain) {
            gCurrentEvent.what = kSqAreaDescribeAgain;
            gCurrentEvent.message = int32_t(id);
            SendAreaEvent(area, kAreaCallAsSet, description);
        }
        RetireAreaId(area, id);
        // The routine may have disposed of the block, so it is tested before its state is put
        // back.
        if (data && TbHandleIsValid(data))
            TbHandleSetState(data, dataState);
    }
    if (uint16_t(gCurrentEvent.modifiers) != kSqAreaAnswerNoInit) {
        saisierec* entry = CurrentEntryProcess().currentEntryContext;
        TbWindow* window = entry ? entry->EntryWindow() : nullptr;
        // The window's controls are noted before the init, to tell the ones the routine makes from
        // those already there.
        const std::vector<TbControl*> before = TbWindowControls(window);
        gCurrentEvent.message = message;
        gCurrentEvent.when = when;
        gCurrentEvent.whereH = whereH;
        gCurrentEvent.modifiers = modifiers;
        gCurrentEvent.what = kSqAreaInit;
        // Leaving -1 in whereH is how the routine asks for its new controls to be added to the
        // entry; the whereH passed to this function is then handed on with each of them.
        SendAreaEvent(area, kAreaCallInit, nullptr);
        // The native controls the area made now belong to its page.
        if (entry && gCurrentEvent.whereH == -1)
            for (TbControl* control : TbWindowControls(window))
                if (std::find(before.begin(), before.end(), control) == before.end())
                    AddExternalControl(*entry, control, whereH);
    }
    if (VFormObject* object = ObjectOfArea(area))
        if (VFormContext* context = object->Context()) {
            // A when within 1 to the table count makes the record take the context's table number:
            // with 5 tables, 3 does so, while 0 or 6 leaves it as it was.
            const int16_t tables = TheGatewayServices().TableCount();
            if (tables > 0 && when >= 1 && when <= tables)
                SetWord(area, kAreaTableOffset, context->TableNumber());
        }
    TbHandleSetState(area, state);
}

// The counterpart for an area in a layout, which has no live record. The routine is chosen in the
// same order but without dialogs, nothing is stored in a record or variable, and the caller's
// event takes the answers instead of gCurrentEvent.
void CallLayoutPluginAreaEvent(ILayoutPluginArea& layout, AreaEvent& event)
{
    uint8_t routineName[256] = {};
    layout.RoutineName(routineName);
    int32_t routine = 0;
    if (routineName[0] >= 1 && routineName[1] == kAreaRoutineByNumber) {
        // A number without a descriptor gives 0 and is not followed by a search by name.
        routine = Descriptor(layout.RoutineNumber()) ? layout.RoutineNumber() : 0;
    } else if (layout.Subtype() == kCtlPluginArea) {
        const auto& plugins = LoadedPlugins();
        if (!plugins.empty() && plugins[0].builtInKind != 1 && !plugins[0].commands.empty())
            routine = plugins[0].commandsBefore + 1;
    } else if (routineName[0] > 0) {
        routineName[0] = std::min<uint8_t>(routineName[0], 31);
        routine = FindAreaRoutine(routineName);
    }
    if (routine <= 0) {
        event.message = kSqAreaNoRoutine;
        return;
    }
    AreaCall call;
    call.event = event;
    call.rect = layout.Rect();
    layout.Name(call.name);
    // The name buffer holds 32 bytes, length byte included.
    call.name[0] = std::min<uint8_t>(call.name[0], 31);
    Handle data = layout.PrivateData();
    const int8_t state = data ? TbHandleGetState(data) : 0;
    if (data)
        TbHandleLock(data);
    CallWithStructureResFile([&] { CallAreaRoutine(routine, call); });
    // The routine may have disposed of the private data, so its state is restored only if the
    // handle is still valid.
    if (data && TbHandleIsValid(data))
        TbHandleSetState(data, state);
    // Only the event goes back; the routine's result is dropped.
    event = call.event;
}

// ---- Outside routines

int32_t FindAreaRoutine(ConstStringPtr name)
{
    if (!name || name[0] == 0)
        return 0;
    return FindExternalRoutine(name, false);
}

// True means the routine exists and was called, not that it succeeded; its answer is in result.
// With quiet false the flag is passed on to the entry call as it is.
bool CallExternalRoutineByIndex(int32_t routineIndex, SqRoutineCall* params, int32_t* result, bool quiet)
{
    const uint8_t* d = Descriptor(routineIndex);
    if (!d)
        return false;
    // The fields are copied out first, because the conversion and the call may move the routine
    // table and leave the descriptor pointer stale.
    const int16_t owner = Word16(d, kRoutineOwnerOffset);
    const int16_t selector = Word16(d, kRoutineSelectorOffset);
    const bool native = d[kRoutineNativeTextOffset] != 0;
    // The same buffers are converted in place before the call and back after it, so the caller
    // sees its own character set again, in changed parameters too.
    if (native)
        ConvertExternalParameters(routineIndex, params, params ? params->result : nullptr, true);
    // Owners count from 0, the entry call's plug-in numbers from 1: owner 0 is passed as 1.
    CallPluginEntry(int16_t(owner + 1), selector, params, result, quiet);
    if (native)
        ConvertExternalParameters(routineIndex, params, params ? params->result : nullptr, false);
    return true;
}

bool CallExternalRoutineByName(ConstStringPtr name, SqRoutineCall* params, int32_t* result)
{
    const int32_t index = FindAreaRoutine(name);
    if (index <= 0) {
        RaiseLanguageError(0, kErrNoSuchRoutine);
        return false;
    }
    return CallExternalRoutineByIndex(index, params, result, false);
}

bool CallExternalRoutineByNumber(int16_t plugin, int16_t routine, SqRoutineCall* params, int32_t* result)
{
    // With plug-in 0 the routine number is itself the index into the whole table.
    int32_t index = routine;
    if (plugin != 0) {
        index = 0;
        // In a plug-in with 12 routines before it, routine 3 has the index 15. The loop runs to
        // the end, so of two plug-ins with one id the later wins.
        for (const LoadedPlugin& p : LoadedPlugins())
            if (p.id == plugin && routine >= 1 && size_t(routine) <= p.commands.size())
                index = p.commandsBefore + routine;
    }
    if (index <= 0 || !Descriptor(index)) {
        RaiseLanguageError(0, kErrNoSuchRoutine);
        return false;
    }
    return CallExternalRoutineByIndex(index, params, result, false);
}

// Converts within the string's own bytes and then cuts it to the maximum, so the buffer has to
// hold the length the string comes with.
void ConvertPStringCharset(bool toNative, int16_t maximum, StringPtr text)
{
    if (!text)
        return;
    if (toNative)
        TbTextToNative(text + 1, text[0]);
    else
        TbTextFromNative(text + 1, text[0]);
    // The length is one byte, hence at most 255; a negative maximum empties the string.
    const int16_t limit = std::clamp<int16_t>(maximum, 0, 255);
    if (text[0] > limit) {
        int16_t n = limit;
        // A cut never leaves the first byte of a pair alone at the end.
        if (n > 0 && TbTextByteKind(text + 1, n - 1) == -1)
            --n;
        // With a maximum of 5 whose fifth byte opens a pair, the length becomes 4.
        text[0] = uint8_t(n);
    }
}

// May put a new handle in place of *text and dispose of the old one, so the caller must store the
// handle it gets back. On false, text and length are as they were.
bool ConvertTextHandleCharset(Handle* text, int32_t* length, bool toNative)
{
    if (!text || !*text || !TbHandleIsValid(*text) || !**text)
        return false;
    const int32_t size = TbHandleGetSize(*text);
    // A length beyond the block is cut to the block and a negative one is taken as 0; without a
    // length the whole block is converted.
    const int32_t count = std::clamp<int32_t>(length ? *length : size, 0, size);
    // The converted length first: the tables map a character to one character.
    std::string converted(**text, size_t(count));
    if (toNative)
        TbTextToNative(converted.data(), int32_t(converted.size()));
    else
        TbTextFromNative(converted.data(), int32_t(converted.size()));
    // With an unchanged length only the converted bytes are rewritten, and anything after them in
    // the block stays.
    if (int32_t(converted.size()) == count) {
        std::memcpy(**text, converted.data(), converted.size());
    } else {
        Handle replacement = TbHandleNew(int32_t(converted.size()));
        // The new block is obtained before the old one is touched, so a failure loses no text.
        if (!replacement)
            return false;
        std::memcpy(*replacement, converted.data(), converted.size());
        TbHandleDispose(*text);
        *text = replacement;
    }
    if (length)
        *length = int32_t(converted.size());
    return true;
}

namespace {

// A text handle travelling as its 32-bit value in a parameter buffer.
void ConvertHandleSlot(uint8_t* slot, bool toNative)
{
    uint32_t value = 0;
    std::memcpy(&value, slot, 4);
    Handle h = value ? TbHandleFrom32(value) : nullptr;
    // A null or stale handle value leaves the slot as it is.
    if (!h || !TbHandleIsValid(h))
        return;
    int32_t length = TbHandleGetSize(h);
    if (ConvertTextHandleCharset(&h, &length, toNative)) {
        // The conversion may have replaced the handle, so its value is written back to the slot.
        value = TbHandleTo32(h);
        std::memcpy(slot, &value, 4);
    }
}

// The elements 0 .. count of a text or string array in a value record.
void ConvertArrayRecord(uint8_t* record, bool toNative)
{
    LanguageValue value;
    std::memcpy(&value, record, sizeof value);
    Handle elements = value.DataHandle();
    if (!elements || !TbHandleIsValid(elements) || !*elements)
        return;
    const int32_t count = value.ArrayCount();
    const int32_t size = TbHandleGetSize(elements);
    if (value.type == kLvTextArray) {
        // An element is a 2-byte length followed by the 4-byte value of its text handle.
        constexpr int32_t kElement = 6;
        // Element 0 is converted too, so a count of 5 means six elements. The block's size is the
        // other limit: 18 bytes hold elements 0 to 2 only.
        for (int32_t i = 0; i <= count && (i + 1) * kElement <= size; ++i) {
            uint8_t* e = reinterpret_cast<uint8_t*>(*elements) + i * kElement;
            int16_t n = 0;
            uint32_t id = 0;
            std::memcpy(&n, e, 2);
            std::memcpy(&id, e + 2, 4);
            Handle text = id ? TbHandleFrom32(id) : nullptr;
            int32_t length = n;
            if (text && ConvertTextHandleCharset(&text, &length, toNative)) {
                // The length field has 16 bits with a sign, so a longer text is recorded as 32767.
                const int16_t stored = int16_t(std::min<int32_t>(length, 32767));
                id = TbHandleTo32(text);
                // The element handle may have moved while the text was replaced.
                e = reinterpret_cast<uint8_t*>(*elements) + i * kElement;
                std::memcpy(e, &stored, 2);
                std::memcpy(e + 2, &id, 4);
            }
        }
    } else if (value.type == kLvStringArray) {
        if (size < 2)
            return;
        int16_t element = 0;
        // The block of a string array opens with the width of its elements, which follow at equal
        // distances.
        std::memcpy(&element, *elements, 2);
        // A width below 2 leaves no room for a length byte and one character.
        if (element < 2)
            return;
        for (int32_t i = 0; i <= count && 2 + (i + 1) * element <= size; ++i) {
            // With a width of 32, element 0 starts at byte 2 and element 3 at byte 98.
            auto* s = reinterpret_cast<uint8_t*>(*elements) + 2 + i * element;
            // The length byte is cut to the element before the conversion, which would otherwise
            // run into the next element: at most 31 for a width of 32.
            s[0] = std::min<uint8_t>(s[0], uint8_t(std::min<int32_t>(element - 1, 255)));
            ConvertPStringCharset(toNative, int16_t(element - 1), s);
        }
    }
}

// The parameter code decides how the slot is read: a string in place, a text handle's value or an
// array record. Slots of other codes are left alone.
void ConvertSlot(uint8_t code, uint8_t* slot, bool toNative)
{
    if (!slot)
        return;
    switch (code) {
    case 4: ConvertPStringCharset(toNative, 255, slot); break;
    case 7:
    case 8: ConvertHandleSlot(slot, toNative); break;
    case 10:
    case 15: ConvertArrayRecord(slot, toNative); break;
    default: break;
    }
}

} // namespace

// Does nothing for a routine whose descriptor does not ask for native text, so it can be called
// for every routine.
void ConvertExternalParameters(int32_t routineIndex, SqRoutineCall* params, void* result, bool toNative)
{
    const uint8_t* d = Descriptor(routineIndex);
    if (!d || d[kRoutineNativeTextOffset] == 0)
        return;
    // The descriptor is read before a conversion can move the routine table.
    uint8_t descriptor[kRoutineDescriptorSize];
    std::memcpy(descriptor, d, sizeof descriptor);
    if (params && params->params) {
        // The declared count is limited to the codes a descriptor has room for.
        const int16_t declared = std::clamp<int16_t>(Word16(descriptor, kRoutineCountOffset), 0,
                                                     kRoutineDescriptorSize - kRoutineParamCodesOffset);
        // A caller may pass fewer parameters than are declared, and only the slots present are
        // touched.
        const int16_t count = std::min<int16_t>(declared, params->count);
        for (int16_t i = 0; i < count; ++i)
            ConvertSlot(descriptor[kRoutineParamCodesOffset + i], static_cast<uint8_t*>(params->params[i]), toNative);
    }
    const uint8_t code = descriptor[kRoutineResultOffset];
    // A result address of null or all ones is no buffer. Of the results, only strings and text
    // handles are converted, not arrays.
    if (result && result != reinterpret_cast<void*>(intptr_t(-1)) && (code == 4 || code == 7 || code == 8))
        ConvertSlot(code, static_cast<uint8_t*>(result), toNative);
}

// ---- What record entry, the web server and drags ask of areas

namespace {

// The texts an area answered to the web's event 128, by their address: event 130 hands
// the handle back to the area.
std::map<const char*, Handle>& WebTexts()
{
    static std::map<const char*, Handle> texts;
    return texts;
}

constexpr int16_t kWebForm = 128, kWebPicture = 129, kWebGiveBack = 130;

// An event of the web server: what the area answers, a text or a picture, travels as
// a handle in message (and the picture's kind in modifiers).
int32_t SendWebEvent(Handle area, PluginAreaEventRecord& event)
{
    // A web event may arrive while another is under way, so the shared record is restored before
    // returning.
    const AreaEvent saved = gCurrentEvent;
    gCurrentEvent = AreaEvent { event.what, event.message, int32_t(event.when), event.whereV, event.whereH,
                                event.modifiers };
    // The handle to give back is the picture itself or is found by the text's address. Taking it
    // out of the table leaves its disposal to the area; an unknown address sends 0.
    if (event.what == kWebGiveBack) {
        Handle back = event.picture;
        if (!back && event.text) {
            const auto it = WebTexts().find(event.text);
            if (it != WebTexts().end()) {
                back = it->second;
                WebTexts().erase(it);
            }
        }
        gCurrentEvent.message = back ? int32_t(TbHandleTo32(back)) : 0;
    }
    CallPluginAreaEvent(area, kAreaCallAsSet);
    const int32_t answer = gCurrentEvent.message == kSqAreaNoRoutine ? 0 : int32_t(Long(area, kAreaResultOffset));
    // The area's answers are copied before the saved event covers them.
    const AreaEvent got = gCurrentEvent;
    gCurrentEvent = saved;
    if (answer == 0 || event.what == kWebGiveBack)
        return answer;
    Handle h = got.message ? TbHandleFrom32(uint32_t(got.message)) : nullptr;
    if (!h || !TbHandleIsValid(h) || !*h)
        return answer;
    if (event.what == kWebForm && answer == 1) {
        event.text = *h;
        event.textLength = TbHandleGetSize(h);
        // The text returned points straight into the handle's block. The handle is kept under that
        // address until the give-back event or StopPluginAreas.
        WebTexts()[event.text] = h;
    } else if (event.what == kWebPicture) {
        event.picture = h;
        event.pictureKind = got.modifiers;
    }
    return answer;
}

// Events at a point of the area: the point from global to the area's window.
TbPoint WindowPointOf(Handle area, TbPoint global)
{
    VFormObject* object = ObjectOfArea(area);
    TbWindow* window = object && object->Context() ? object->Context()->GetToolboxWindow() : nullptr;
    // Without a window there is nothing to convert to, and the point comes back in global
    // coordinates.
    if (!window)
        return global;
    PortSetter port(&window->port);
    TbPortGlobalToLocal(&global);
    return global;
}

// The loader's call of a routine, which the conversions wrap.
decltype(InterpreterServices::CallRoutine) gLoaderCallRoutine = nullptr;

} // namespace

// The answer comes back in modifiers, which start at 0, so an area that ignores the question
// answers 0, as does one without a routine.
uint16_t AskPluginAreaForDrag(Handle area, int16_t what, TbPoint global)
{
    if (!IsAreaRecord(area))
        return 0;
    const AreaEvent saved = gCurrentEvent;
    const TbPoint at = WindowPointOf(area, global);
    gCurrentEvent = AreaEvent { what, 0, 0, at.v, at.h, 0 };
    CallPluginAreaEvent(area, kAreaCallAsSet);
    const uint16_t answer = gCurrentEvent.message == kSqAreaNoRoutine ? uint16_t(0) : uint16_t(gCurrentEvent.modifiers);
    gCurrentEvent = saved;
    return answer;
}

// Pairs with StopPluginAreas, which puts the saved interpreter routine back. A second start in
// between would save the replacement as if it were the loader's.
void StartPluginAreas()
{
    RegisterPluginAreaServices();
    EventEnablingServices& s = TheEventEnablingServices();
    s.CallPluginAreaEvent = CallPluginAreaEvent;
    s.SendPluginAreaEvent = SendWebEvent;
    s.TellAreaEntryEnded = [](Handle area, bool cancelled) {
        if (auto* object = dynamic_cast<VFormObject_Plugin*>(RuntimeObjectOf(area)))
            object->NotifyPageShown(cancelled);
    };
    // The language's calls of plug-in routines go through the conversions.
    gLoaderCallRoutine = gInterpreterServices.CallRoutine;
    gInterpreterServices.CallRoutine = [](int32_t entry, int16_t number, void** params, int16_t count, void* result,
                                          bool) {
        const auto& plugins = LoadedPlugins();
        // The entry counts from 0 and the routine number from 1; both are tested before the list
        // is indexed.
        if (entry < 0 || entry >= int32_t(plugins.size()) || number < 1 ||
            size_t(number) > plugins[size_t(entry)].commands.size()) {
            RaiseLanguageError(0, kErrNoSuchRoutine);
            return;
        }
        SqRoutineCall call { count, params, result };
        int32_t answer = -1;
        CallExternalRoutineByIndex(plugins[size_t(entry)].commandsBefore + number, &call, &answer, false);
    };
}

void StopPluginAreas()
{
    UnregisterPluginAreaServices();
    EventEnablingServices& s = TheEventEnablingServices();
    // A newly made services record holds the default functions, which replace those installed at
    // the start.
    const EventEnablingServices least;
    s.CallPluginAreaEvent = least.CallPluginAreaEvent;
    s.SendPluginAreaEvent = least.SendPluginAreaEvent;
    s.TellAreaEntryEnded = least.TellAreaEntryEnded;
    // Without an earlier start there is no saved routine, and the interpreter keeps the one it
    // has.
    if (gLoaderCallRoutine)
        gInterpreterServices.CallRoutine = gLoaderCallRoutine;
    gLoaderCallRoutine = nullptr;
    // Texts the web server did not give back are disposed of here, unless their handle has already
    // gone.
    for (auto& [text, handle] : WebTexts())
        if (TbHandleIsValid(handle))
            TbHandleDispose(handle);
    WebTexts().clear();
}
