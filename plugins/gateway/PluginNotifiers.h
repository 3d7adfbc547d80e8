// What a plug-in area asks to be told about: a variable, the selection of a table or a
// field of its current record. Each notifier remembers what it last saw; checking a
// list collects the numbers of those whose thing changed (each records the new state
// at once, so a change is told once) and calls the area's notification routine once
// with all of them.
#pragma once

#include "toolbox/Types.h"

struct PluginParamBlock;

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class PlugInNotifier {
public:
    PlugInNotifier(int32_t number, int16_t process) : number_(number), process_(process) {}
    virtual ~PlugInNotifier() = default;
    int32_t Number() const { return number_; }
    int16_t Process() const { return process_; }
    // Tests the watched thing; when it changed, records it and appends the number.
    virtual void Check(std::vector<int32_t>& ids) = 0;

private:
    int32_t number_;
    int16_t process_;
};

// A language variable of the process store (or the interprocess one): told when it
// exists and its value was stored since last seen (the store's entry and its change
// count stand for the value's address).
class PlugInVarChangeNotifier : public PlugInNotifier {
public:
    PlugInVarChangeNotifier(int32_t number, int16_t process, const std::string& name, bool interprocess);
    void Check(std::vector<int32_t>& ids) override;

private:
    std::string name_; // at most 31 characters
    bool interprocess_;
    Handle lastEntry_ = nullptr;
    uint32_t lastCount_ = 0;
};

// The selection of a table: told, in the owner process only, when the table's change
// counter differs from the one the plug-in keeps.
class PlugInSelChangeNotifier : public PlugInNotifier {
public:
    PlugInSelChangeNotifier(int32_t number, int16_t process, int16_t table, uint32_t* lastSeen);
    // The counter given as a plug-in's data id, looked up at every check: once the
    // plug-in retires the id the notifier tells nothing.
    PlugInSelChangeNotifier(int32_t number, int16_t process, int16_t table, uint32_t counterId);
    void Check(std::vector<int32_t>& ids) override;

private:
    int16_t table_;
    uint32_t* lastSeen_ = nullptr;
    uint32_t counterId_ = 0;
};

// A field of the table's current record: told, in the owner process only, when its
// value differs from the one last seen.
class PlugInFieldChangeNotifier : public PlugInNotifier {
public:
    PlugInFieldChangeNotifier(int32_t number, int16_t process, int16_t table, int16_t field);
    void Check(std::vector<int32_t>& ids) override;

private:
    int16_t table_, field_;
    std::string lastSummary_;
    bool seen_ = false;
};

// The notification routine of an area: (the previous state of the memory-shortage
// report, the area's private data, the ids).
using AreaNotifyRoutine = std::function<void(bool reportWasOn, intptr_t privateData, const std::vector<int32_t>& ids)>;

class VPlugInNotifierList {
public:
    VPlugInNotifierList(AreaNotifyRoutine routine, int16_t plugin) : routine_(std::move(routine)), plugin_(plugin) {}
    void Add(std::unique_ptr<PlugInNotifier> notifier) { notifiers_.push_back(std::move(notifier)); }
    void RemoveId(int32_t number);
    size_t Size() const { return notifiers_.size(); }
    // The routine of the latest registration is the area's.
    void SetRoutine(AreaNotifyRoutine routine, int16_t plugin)
    {
        routine_ = std::move(routine);
        plugin_ = plugin;
    }
    // Checks every notifier in order; calls the routine when any fired, with the
    // plug-in's number as the process's current plug-in around the call. The ids.
    std::vector<int32_t> Notify(intptr_t privateData);

private:
    std::vector<std::unique_ptr<PlugInNotifier>> notifiers_;
    AreaNotifyRoutine routine_;
    int16_t plugin_;
};

// What selectors 500, 501 and 502 ask for (SevenQPluginApi.h): the notifier, owned by
// the running process, and the plug-in's routine, called through its id so that a
// retired routine is never entered. False with the block's error set: 4001 a bad
// table, 4003 a bad field, -9991 a table the user may not read, -50 no routine, -109
// an id the plug-in did not register.
bool NotifierFromBlock(int16_t selector, PluginParamBlock& block, std::unique_ptr<PlugInNotifier>& notifier,
    AreaNotifyRoutine& routine);
// 500-503 on an area window's list, the window found by its private data at 266; -1
// when no window has it. An emptied list goes.
bool ServeWindowNotifier(int16_t selector, PluginParamBlock& block);

// The current form's areas, told by selector 65 before the area windows: the form
// runtime fills it.
std::function<void()>& FormAreaNotifying();

// The running process's number for the owner tests (the process table's).
std::function<int16_t()>& NotifierCurrentProcess();

// An external window's list (created on first use), and its disposal.
VPlugInNotifierList* ExternalWindowNotifiers(int32_t index, AreaNotifyRoutine routine, int16_t plugin);
void DisposeNotifierList(void*& list);
// Every external window's list, with its entry's private data.
void NotifyExternalWindows();
