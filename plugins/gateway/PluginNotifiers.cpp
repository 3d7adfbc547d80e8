#include "plugins/gateway/PluginNotifiers.h"

#include "app/ProcessTable.h"
#include "engine/database/CurrentSelections.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/Variables.h"
#include "plugins/gateway/ExternalWindows.h"
#include "plugins/gateway/PluginLoader.h"

#include <algorithm>
#include <cstring>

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
    Str255 name = {};
    name[0] = uint8_t(name_.size());
    std::memcpy(name + 1, name_.data(), name_.size());
    V7QVariables* table = VariableTable(nullptr, interprocess_ ? kScopeInterprocess : kScopeProcess);
    Handle entry = table ? table->FindEntry(name) : nullptr;
    if (!entry)
        return; // a variable that does not exist never tells
    const uint32_t count = EntryCounter(entry);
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

void PlugInSelChangeNotifier::Check(std::vector<int32_t>& ids)
{
    if (NotifierCurrentProcess()() != Process() || !lastSeen_)
        return;
    const TableSelection* selection = SelectionOf(table_);
    if (!selection || selection->changeCounter == *lastSeen_)
        return;
    *lastSeen_ = selection->changeCounter;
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
    if (ReadFieldOperand(FieldOperand { table, field }, value) == 0) {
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

void VPlugInNotifierList::RemoveId(int32_t number)
{
    notifiers_.erase(std::remove_if(notifiers_.begin(), notifiers_.end(),
                         [number](const std::unique_ptr<PlugInNotifier>& n) { return n->Number() == number; }),
        notifiers_.end());
}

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
