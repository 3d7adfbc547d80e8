// What plug-ins ask of the plug-in areas of the current form and of the area windows:
// change notifications, drag-and-drop properties, the area bound to a variable or a
// field, and the text being edited in a form window. Block layouts: SevenQPluginApi.h.
#include "forms/runtime/PluginAreas.h"

#include "forms/entry/DragFrames.h"
#include "forms/entry/EntryForm.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/ObjectCommands.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject.h"
#include "forms/runtime/VFormObjectRef.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/runtime/VFormObject_Plugin.h"
#include "forms/runtime/VFormWindow.h"
#include "framework/windows/VDragDrop.h"
#include "plugins/gateway/ExternalWindows.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginLoader.h"
#include "plugins/gateway/PluginNotifiers.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

using namespace formrec;

namespace {

// The notifiers of the form areas, by area record.
std::map<Handle, std::unique_ptr<VPlugInNotifierList>>& FormAreaLists()
{
    static std::map<Handle, std::unique_ptr<VPlugInNotifierList>> lists;
    return lists;
}

VFormContext* CurrentAreaForm()
{
    VFormContext* form = FormOfByRefCommand(nullptr);
    if (!form || !form->Form())
        form = CurrentEntryContext(nullptr);
    return form && form->Form() ? form : nullptr;
}

// The plug-in areas of the current form, in its order.
std::vector<VFormObject_Plugin*> CurrentFormAreas()
{
    std::vector<VFormObject_Plugin*> areas;
    if (VFormContext* form = CurrentAreaForm())
        for (VFormObjectIterator it(form); it.Current(); it.Next())
            if (auto* area = dynamic_cast<VFormObject_Plugin*>(it.CurrentObject()))
                areas.push_back(area);
    return areas;
}

// The area window whose area record this is (0 none).
int32_t WindowIndexOfArea(Handle area)
{
    const auto& table = ExternalWindowTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (area && table[i].area == area)
            return int32_t(i + 1);
    return 0;
}

// The private data an area's routine is given: its id, 0 when it has none.
intptr_t PrivateDataOf(Handle area)
{
    Handle data = HandleInRecord(area, kAreaPrivateDataOffset, 0);
    return data && *data ? intptr_t(AreaIdFor(area, AreaIdTarget::PrivateData, data)) : 0;
}

// 500-503: a form area's list, else an area window's (by its area or its private data).
void ServeNotifier(int16_t selector, PluginParamBlock& block)
{
    const uint32_t reference = block.Get<uint32_t>(kPbHandle);
    Handle area = FindPluginAreaByReference(reference);
    const bool formArea = area && WindowIndexOfArea(area) == 0;
    if (!formArea) {
        if (area)
            block.Set<uint32_t>(kPbHandle, uint32_t(ExternalWindowTable()[size_t(WindowIndexOfArea(area) - 1)].privateData));
        const bool found = ServeWindowNotifier(selector, block);
        block.Set<uint32_t>(kPbHandle, reference);
        if (!found)
            block.SetInt16(kPbError, kApiErrNotServed);
        return;
    }
    auto& lists = FormAreaLists();
    if (selector == kSqRemoveNotifier) {
        const auto it = lists.find(area);
        if (it != lists.end()) {
            it->second->RemoveId(block.GetInt32(kPbArg1));
            if (it->second->Size() == 0)
                lists.erase(it);
        }
        return;
    }
    std::unique_ptr<PlugInNotifier> notifier;
    AreaNotifyRoutine routine;
    if (!NotifierFromBlock(selector, block, notifier, routine))
        return;
    std::unique_ptr<VPlugInNotifierList>& list = lists[area];
    if (!list)
        list = std::make_unique<VPlugInNotifierList>(routine, ProcessPluginSlot());
    list->SetRoutine(std::move(routine), ProcessPluginSlot());
    list->Add(std::move(notifier));
}

void ServeNotifyVariableChange(PluginParamBlock& block) { ServeNotifier(kSqNotifyVariableChange, block); }
void ServeNotifyFieldChange(PluginParamBlock& block) { ServeNotifier(kSqNotifyFieldChange, block); }
void ServeNotifySelectionChange(PluginParamBlock& block) { ServeNotifier(kSqNotifySelectionChange, block); }
void ServeRemoveNotifier(PluginParamBlock& block) { ServeNotifier(kSqRemoveNotifier, block); }

// Every area of the current form with notifiers, in the form's order.
void NotifyCurrentFormAreas()
{
    for (VFormObject_Plugin* object : CurrentFormAreas()) {
        const auto it = FormAreaLists().find(object->Record());
        if (it != FormAreaLists().end())
            it->second->Notify(PrivateDataOf(object->Record()));
    }
}

// The area of 524 and 525 (at 272): a reference, or an area window's private data.
Handle DragArea(PluginParamBlock& block)
{
    const uint32_t given = block.Get<uint32_t>(kPbArg1);
    Handle area = FindPluginAreaByReference(given);
    if (!area) {
        const int32_t index = FindExternalWindowIndexByData(intptr_t(given));
        area = index > 0 ? ExternalWindowTable()[size_t(index - 1)].area : nullptr;
    }
    if (!area)
        block.SetInt16(kPbError, kApiErrNotServed);
    return area;
}

// 524: the table of the handle at 266 replaces the area's; 0 removes it.
void ServeSetAreaDragProperties(PluginParamBlock& block)
{
    Handle area = DragArea(block);
    if (!area)
        return;
    if (block.Get<uint32_t>(kPbHandle) == 0) {
        ClearDragSettings(area);
        return;
    }
    Handle given = ApiHandleArgument(block, kPbHandle);
    if (!given)
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(*given);
    const int32_t size = TbHandleGetSize(given);
    VDragDropProperties settings;
    if (size < 2 || (bytes[0] | bytes[1] << 8) != 1 || !settings.LoadBlock(bytes, size_t(size))) {
        block.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    if (!SetDragSettings(area, settings))
        block.SetInt16(kPbError, kApiErrNoMemory);
}

// 525: a copy of the area's table in a new handle, 0 when it has none.
void ServeGetAreaDragProperties(PluginParamBlock& block)
{
    block.SetHandle(kPbHandle, nullptr);
    Handle area = DragArea(block);
    if (!area)
        return;
    VDragDropProperties settings;
    if (!GetDragSettings(area, &settings))
        return;
    const std::vector<uint8_t>& bytes = settings.Block();
    Handle copy = TbHandleNew(int32_t(bytes.size()));
    if (!copy) {
        block.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    std::memcpy(*copy, bytes.data(), bytes.size());
    block.SetHandle(kPbHandle, copy);
}

// 536: the area of the current form bound to the variable or field the descriptor at
// 266 names.
void ServeFindArea(PluginParamBlock& block)
{
    const auto* descriptor = static_cast<const uint8_t*>(ApiAddressArgument(block, kPbHandle, kSqAddressData));
    block.Set<uint32_t>(kPbHandle, 0);
    if (!descriptor)
        return;
    // A block of the host's own memory is known to be long enough; a plug-in's own
    // address is read as the layout says.
    const int32_t room = TbPtrGetSize(reinterpret_cast<Ptr>(const_cast<uint8_t*>(descriptor)));
    const bool field = descriptor[0] == 0;
    if (room > 0 && room < (field ? 6 : 3 + std::min<int32_t>(descriptor[2], 31))) {
        block.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    int16_t table = 0, number = 0;
    uint8_t name[32] = {};
    if (field) {
        std::memcpy(&table, descriptor + 2, 2);
        std::memcpy(&number, descriptor + 4, 2);
    } else {
        name[0] = uint8_t(std::min<int32_t>(descriptor[2], 31));
        std::memcpy(name + 1, descriptor + 3, name[0]);
        if (name[0] == 0) {
            block.SetInt16(kPbError, kApiErrBadParameter);
            return;
        }
    }
    auto* variable = field ? nullptr : new VFormObjectRef(name, descriptor[1] == 2);
    Handle found = nullptr;
    for (VFormObject_Plugin* object : CurrentFormAreas()) {
        int16_t t = 0, f = 0;
        const bool bound = field ? object->GetFieldSource(&t, &f, nullptr) && t == table && f == number
                                 : object->MatchesRef(variable);
        if (bound) {
            found = object->Record();
            break;
        }
    }
    if (variable)
        variable->Release();
    if (!found) {
        block.SetInt16(kPbError, kApiErrNotServed);
        return;
    }
    block.Set<uint32_t>(kPbHandle, PluginAreaReference(found));
}

// 515: the text being edited in the form window whose id is at 272 (a window id of
// the host's, or the one an area's description gives).
void ServeFocusText(PluginParamBlock& block)
{
    block.SetHandle(kPbHandle, nullptr);
    const uint32_t id = block.Get<uint32_t>(kPbArg1);
    TbWindow* window = id ? TbWindowFromId(id) : nullptr;
    if (!window && id)
        window = static_cast<TbWindow*>(AreaIdLookup(id, AreaIdTarget::Window));
    saisierec* context = window ? EntryContextOfWindow(window) : nullptr;
    auto* control = context ? dynamic_cast<VFormObject_Control*>(context->CurrentEntryObject()) : nullptr;
    Handle text = nullptr;
    if (control && control->GetTextValue(&text) && text) {
        block.SetHandle(kPbHandle, text);
        return;
    }
    if (text)
        TbHandleDispose(text);
}

constexpr struct {
    int16_t selector;
    ApiService service;
} kServices[] = {
    { kSqNotifyVariableChange, ServeNotifyVariableChange },
    { kSqNotifyFieldChange, ServeNotifyFieldChange },
    { kSqNotifySelectionChange, ServeNotifySelectionChange },
    { kSqRemoveNotifier, ServeRemoveNotifier },
    { kSqSetAreaDragProperties, ServeSetAreaDragProperties },
    { kSqGetAreaDragProperties, ServeGetAreaDragProperties },
    { kSqFindArea, ServeFindArea },
    { kSqFocusText, ServeFocusText },
};

} // namespace

uint32_t PluginAreaReference(Handle area) { return area ? AreaIdFor(area, AreaIdTarget::Area, area) : 0; }

Handle FindPluginAreaByReference(uint32_t reference)
{
    auto* area = reference ? static_cast<Handle>(AreaIdLookup(reference, AreaIdTarget::Area)) : nullptr;
    if (!area)
        return nullptr;
    for (VFormObject_Plugin* object : CurrentFormAreas())
        if (object->Record() == area)
            return area;
    return WindowIndexOfArea(area) > 0 ? area : nullptr;
}

void DropPluginAreaNotifiers(Handle area) { FormAreaLists().erase(area); }

void RegisterPluginAreaServices()
{
    for (const auto& row : kServices)
        RegisterApiService(row.selector, row.service);
    FormAreaNotifying() = NotifyCurrentFormAreas;
}

void UnregisterPluginAreaServices()
{
    for (const auto& row : kServices)
        RegisterApiService(row.selector, nullptr);
    FormAreaNotifying() = [] {};
    FormAreaLists().clear();
}
