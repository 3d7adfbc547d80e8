/*
 * Tells plug-ins when a variable, a table's selection or a field value they watch has changed.
 * NotifierFromBlock turns a request block into a notifier and a callback, and ServeWindowNotifier
 * hangs both on the external window's list, created on first use. Later NotifyExternalWindows
 * walks the windows; each list lets its notifiers compare the present state with the one they
 * remember, gathers the numbers of those that changed and hands them to the plug-in in one call.
 * Checking also stores the new state, so a change is told once.
 */
#include "plugins/gateway/PluginNotifiers.h"

#include "app/ProcessTable.h"
#include "app/VSecurityManager.h"
#include "engine/database/CurrentSelections.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordNumbers.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/Variables.h"
#include "plugins/gateway/ExternalWindows.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginLoader.h"
#include "plugins/gateway/SevenQPluginApi.h"

#include <algorithm>
#include <cstring>

// Returns a reference, so the source of the process number can be replaced; the selection and
// field notifiers and new registrations all ask through it.
std::function<int16_t()>& NotifierCurrentProcess()
{
    static std::function<int16_t()> current = [] { return CurrentProcessNumber(); };
    return current;
}

PlugInVarChangeNotifier::PlugInVarChangeNotifier(int32_t number, int16_t process, const std::string& name,
    bool interprocess)
    : PlugInNotifier(number, process), name_(name.substr(0, 31)), interprocess_(interprocess)
{
}

void PlugInVarChangeNotifier::Check(std::vector<int32_t>& ids)
{
    // The variable table looks names up as Pascal strings: the length goes in byte 0. The
    // constructor's cut to 31 characters keeps the copy well inside the buffer.
    Str255 name = {};
    name[0] = uint8_t(name_.size());
    std::memcpy(name + 1, name_.data(), name_.size());
    V7QVariables* table = VariableTable(nullptr, interprocess_ ? kScopeInterprocess : kScopeProcess);
    Handle entry = table ? table->FindEntry(name) : nullptr;
    if (!entry)
        return; // a variable that does not exist never tells
    const uint32_t count = EntryCounter(entry);
    // The handle is compared as well as the counter, so a variable found under another entry is
    // told even if its count happens to be the same.
    if (entry == lastEntry_ && count == lastCount_)
        return;
    lastEntry_ = entry;
    lastCount_ = count;
    ids.push_back(Number());
}

PlugInSelChangeNotifier::PlugInSelChangeNotifier(int32_t number, int16_t process, int16_t table, uint32_t* lastSeen)
    : PlugInNotifier(number, process), table_(table), lastSeen_(lastSeen)
{
}

PlugInSelChangeNotifier::PlugInSelChangeNotifier(int32_t number, int16_t process, int16_t table, uint32_t counterId)
    : PlugInNotifier(number, process), table_(table), counterId_(counterId)
{
}

// Works against a last-seen counter held outside the notifier: with the counter at 7 and 5 last
// seen, it writes 7 and tells; the next check finds 7 and stays silent.
void PlugInSelChangeNotifier::Check(std::vector<int32_t>& ids)
{
    // An id is looked up afresh at each check rather than kept as a pointer; when the lookup gives
    // nothing, the check ends without telling.
    uint32_t* lastSeen = counterId_ != 0
        ? static_cast<uint32_t*>(GatewayIds().Lookup(GatewayIdKind(kSqAddressData), counterId_))
        : lastSeen_;
    // Selections belong to a process, so a check made while another process is current must
    // neither compare nor overwrite the counter.
    if (NotifierCurrentProcess()() != Process() || !lastSeen)
        return;
    const TableSelection* selection = SelectionOf(table_);
    if (!selection || selection->changeCounter == *lastSeen)
        return;
    *lastSeen = selection->changeCounter;
    ids.push_back(Number());
}

PlugInFieldChangeNotifier::PlugInFieldChangeNotifier(int32_t number, int16_t process, int16_t table, int16_t field)
    : PlugInNotifier(number, process), table_(table), field_(field)
{
}

namespace {

// What a field holds now, as bytes that differ when the value does.
std::string FieldSummary(int16_t table, int16_t field)
{
    LanguageValueRecord value = MakeUndefined();
    std::string summary;
    // A field that cannot be read leaves the summary empty, so passing between readable and
    // unreadable also counts as a change.
    if (ReadFieldOperand(FieldOperand { table, field }, value) == 0) {
        // The type leads the summary, so two values of different types never compare equal even if
        // the bytes after it match.
        summary.push_back(char(value.type));
        Str255 text = {};
        if (value.type == kLvText && GetValueText(value, text))
            summary.append(reinterpret_cast<const char*>(text + 1), text[0]);
        else
            summary.append(reinterpret_cast<const char*>(value.Bytes()), sizeof(LanguageValueRecord));
    }
    ClearValue(value);
    return summary;
}

} // namespace

// The first check in the notifier's own process only records the value and tells nothing. The
// separate seen_ flag is needed because an empty summary is itself a valid state.
void PlugInFieldChangeNotifier::Check(std::vector<int32_t>& ids)
{
    if (NotifierCurrentProcess()() != Process())
        return;
    std::string now = FieldSummary(table_, field_);
    if (seen_ && now == lastSummary_)
        return;
    const bool first = !seen_;
    seen_ = true;
    lastSummary_ = std::move(now);
    if (!first)
        ids.push_back(Number());
}

// Removes every notifier bearing the number, should several share it; an unknown number changes
// nothing.
void VPlugInNotifierList::RemoveId(int32_t number)
{
    notifiers_.erase(std::remove_if(notifiers_.begin(), notifiers_.end(),
                         [number](const std::unique_ptr<PlugInNotifier>& n) { return n->Number() == number; }),
        notifiers_.end());
}

// Runs all the checks before the single callback, so the plug-in gets the complete list at once.
// Without a routine the changes are still consumed and returned to the caller.
std::vector<int32_t> VPlugInNotifierList::Notify(intptr_t privateData)
{
    std::vector<int32_t> ids;
    for (const auto& notifier : notifiers_)
        notifier->Check(ids);
    if (ids.empty() || !routine_)
        return ids;
    RunAsPluginCall(plugin_, [&](bool reportWasOn) { routine_(reportWasOn, privateData, ids); });
    return ids;
}

// The index counts from 1. The routine and plug-in are used only when the list is created here; an
// existing list keeps its own until SetRoutine is called. The window entry owns the list through
// an untyped pointer, which DisposeNotifierList frees.
VPlugInNotifierList* ExternalWindowNotifiers(int32_t index, AreaNotifyRoutine routine, int16_t plugin)
{
    auto& table = ExternalWindowTable();
    if (index < 1 || index > int32_t(table.size()))
        return nullptr;
    ExternalWindowEntry& entry = table[size_t(index - 1)];
    if (!entry.notifiers)
        entry.notifiers = new VPlugInNotifierList(std::move(routine), plugin);
    return static_cast<VPlugInNotifierList*>(entry.notifiers);
}

void DisposeNotifierList(void*& list)
{
    // The cast back to the real type is required for the destructor to run and free the notifiers.
    // Clearing the slot afterwards lets a later registration create a new list.
    delete static_cast<VPlugInNotifierList*>(list);
    list = nullptr;
}

void NotifyExternalWindows()
{
    auto& table = ExternalWindowTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (auto* list = static_cast<VPlugInNotifierList*>(table[i].notifiers))
            list->Notify(table[i].privateData);
}

namespace {

// The table of 501 and 502: one of the structure's that the user may read.
bool ReadableTable(PluginParamBlock& block, int16_t table)
{
    if (table < 1 || size_t(table) > TableEntries().size()) {
        block.SetInt16(kPbError, kApiErrBadTable);
        return false;
    }
    // Group 0 leaves the table open to everybody, so membership is tested only for other groups.
    const int16_t readers = TablePropertiesOf(table).load;
    if (readers != 0 && !UserInGroup(readers, CurrentToken())) {
        block.SetInt16(kPbError, kNoPrivilege);
        return false;
    }
    return true;
}

} // namespace

// Argument 1 is the notifier's number, argument 2 the id of the callback and argument 3 a value
// handed back to it, which for a selection is also the id of the last-seen counter. The outputs
// are usable only when this returns true.
bool NotifierFromBlock(int16_t selector, PluginParamBlock& block, std::unique_ptr<PlugInNotifier>& notifier,
    AreaNotifyRoutine& routine)
{
    const uint32_t routineId = block.Get<uint32_t>(kPbArg2);
    if (routineId == 0) {
        block.SetInt16(kPbError, kApiErrBadParameter);
        return false;
    }
    if (!ApiAddressArgument(block, kPbArg2, kSqAddressRoutine))
        return false;
    const int32_t number = block.GetInt32(kPbArg1);
    const int32_t value = block.GetInt32(kPbArg3);
    const int16_t process = NotifierCurrentProcess()();
    const int16_t table = block.GetInt16(kPbTable);
    switch (selector) {
    case kSqNotifyVariableChange: {
        const uint8_t* given = block.bytes + kPbText;
        // The variable is interprocess by the flag or by a prefix, which is stripped. "<>Total"
        // has length 7 and start 3, leaving the 5 bytes "Total"; "<>" alone leaves 0 and is
        // refused, as is an empty name.
        int32_t length = std::min<int32_t>(given[0], 31), start = 1;
        bool interprocess = block.GetByte(kPbFlag1) != 0;
        if (length >= 2 && given[1] == '<' && given[2] == '>')
            start = 3, interprocess = true;
        else if (length >= 1 && given[1] == 0xD7)
            start = 2, interprocess = true;
        if (length - (start - 1) <= 0) {
            block.SetInt16(kPbError, kApiErrBadParameter);
            return false;
        }
        const std::string name(reinterpret_cast<const char*>(given + start), size_t(length - (start - 1)));
        notifier = std::make_unique<PlugInVarChangeNotifier>(number, process, name, interprocess);
        break;
    }
    case kSqNotifyFieldChange: {
        if (!ReadableTable(block, table))
            return false;
        const int16_t field = block.GetInt16(kPbField);
        // The table must have passed ReadableTable first, because its entry is dereferenced here.
        if (FieldDescriptorAt(TableEntryOf(table)->fieldArray, field) == nullptr) {
            block.SetInt16(kPbError, kApiErrBadField);
            return false;
        }
        auto made = std::make_unique<PlugInFieldChangeNotifier>(number, process, table, field);
        // What the field holds now is the state a change is told against.
        std::vector<int32_t> none;
        // The notifier was just given the current process, so this check is not turned away and
        // takes the baseline; the next real change is then told.
        made->Check(none);
        notifier = std::move(made);
        break;
    }
    case kSqNotifySelectionChange:
        if (!ReadableTable(block, table))
            return false;
        if (!ApiAddressArgument(block, kPbArg3, kSqAddressData))
            return false;
        notifier = std::make_unique<PlugInSelChangeNotifier>(number, process, table, uint32_t(value));
        break;
    default:
        block.SetInt16(kPbError, kApiErrBadParameter);
        return false;
    }
    // Captures the routine's id, not its address, and resolves it at each call; once the id no
    // longer resolves, nothing is called. The array of numbers lives only for the duration of the
    // call.
    routine = [routineId, value](bool reportWasOn, intptr_t privateData, const std::vector<int32_t>& ids) {
        auto call = reinterpret_cast<SqAreaNotifyRoutine>(
            GatewayIds().Lookup(GatewayIdKind(kSqAddressRoutine), routineId));
        if (call)
            call(reportWasOn ? 1 : 0, uint32_t(privateData), ids.data(), int32_t(ids.size()), value);
    };
    return true;
}

// False means only that no external window has this handle. A refused request still returns true,
// since the window was found and the request dealt with.
bool ServeWindowNotifier(int16_t selector, PluginParamBlock& block)
{
    const int32_t index = FindExternalWindowIndexByData(intptr_t(block.Get<uint32_t>(kPbHandle)));
    if (index == 0)
        return false;
    ExternalWindowEntry& entry = ExternalWindowTable()[size_t(index - 1)];
    if (selector == kSqRemoveNotifier) {
        if (auto* list = static_cast<VPlugInNotifierList*>(entry.notifiers)) {
            list->RemoveId(block.GetInt32(kPbArg1));
            // The list goes with its last notifier, so windows without any are passed over by
            // NotifyExternalWindows.
            if (list->Size() == 0)
                DisposeNotifierList(entry.notifiers);
        }
        return true;
    }
    std::unique_ptr<PlugInNotifier> notifier;
    AreaNotifyRoutine routine;
    if (!NotifierFromBlock(selector, block, notifier, routine))
        return true;
    VPlugInNotifierList* list = ExternalWindowNotifiers(index, routine, ProcessPluginSlot());
    if (!list) {
        block.SetInt16(kPbError, kApiErrNoMemory);
        return true;
    }
    // Needed when the window already had a list: the latest registration's routine and plug-in
    // then serve all notifiers of that window, including earlier ones. The routine was passed by
    // copy above so that it can be moved here.
    list->SetRoutine(std::move(routine), ProcessPluginSlot());
    list->Add(std::move(notifier));
    return true;
}

// A replaceable hook that does nothing until another function is assigned, so it can be called
// without testing for an empty one.
std::function<void()>& FormAreaNotifying()
{
    static std::function<void()> notify = [] {};
    return notify;
}
