/*
 * Takes data log entries one at a time and either applies them to the open database at once or
 * holds them until their transaction ends. IntegrateLogEntry decodes the header and chooses by
 * operation: 4 opens a transaction for a process, 1 to 3 are changes, 5 applies the held changes
 * in arrival order, 6 drops them and 9 flushes the cache. The manager keeps two lists keyed by
 * process number: the open transactions, and the stacks of copied entries, a stack being made when
 * the first change is held. Changes reach the data through TheLogStackServices, so replacing its
 * functions redirects them.
 */
#include "data/backup/LogActionStacks.h"

#include "data/backup/LogReplay.h"
#include "engine/records/CacheManager.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/Transactions.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The bytes are joined highest first, whatever the machine's own order: 01 02 gives 258.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

int32_t DataSize(Handle data) { return data != nullptr ? TbHandleGetSize(data) : 0; }
const uint8_t* DataBytes(Handle data) { return data != nullptr ? reinterpret_cast<const uint8_t*>(*data) : nullptr; }

int16_t ApplyToOpenData(const LogEntryFields& entry, Handle data)
{
    // A record under a transaction's own numbering is saved again under its real
    // number by the validation, whose entries come before the validation's own: the
    // temporary number names no record of the data.
    if (entry.record >= kTemporaryRecordBase && !CurrentEngineProcess().inTransaction)
        return 0;
    if (ApplyLoggedChange(entry.operation, entry.table, entry.record, DataBytes(data), uint32_t(DataSize(data))))
        return 0;
    // ApplyLoggedChange tells only whether it worked, so the code comes from the process's pending
    // error. With none pending the answer is -1, since 0 would read as success.
    const int16_t error = CurrentEngineProcess().pendingError;
    return error != 0 ? error : int16_t(-1);
}

std::unique_ptr<VLogStackManager>& Manager()
{
    static std::unique_ptr<VLogStackManager> manager;
    return manager;
}

} // namespace

// Operation 5 with the data bytes 00 07 gives process 7, whatever the header holds at 10. Data of
// another size, or none, leaves the header's process in place.
LogEntryFields DecodeLogEntryFields(const uint8_t header[kLogActionHeaderBytes], Handle data)
{
    LogEntryFields f;
    f.operation = header[8];
    f.process = int16_t(Get16(header + 10));
    f.record = int32_t(Get32(header + 14));
    f.table = int16_t(Get16(header + 18));
    // A transaction's own entries name the process in their data: a cancellation may
    // be logged by another process than the one whose transaction it ends.
    if (f.operation >= 4 && f.operation <= 6 && DataSize(data) == 2)
        f.process = int16_t(Get16(DataBytes(data)));
    return f;
}

// The entry may wait here long after the call that brought it, so header and data are copied
// rather than referred to. A failed copy leaves fData null, which looks like an entry without
// data; fComplete tells the two apart.
VLogAction::VLogAction(const uint8_t header[kLogActionHeaderBytes], Handle data)
{
    std::memcpy(fHeader, header, kLogActionHeaderBytes);
    if (data != nullptr) {
        const int32_t n = TbHandleGetSize(data);
        fData = TbHandleNew(n);
        if (fData == nullptr)
            fComplete = false;
        else if (n > 0)
            std::memcpy(*fData, *data, size_t(n));
    }
}

VLogAction::~VLogAction()
{
    if (fData != nullptr)
        TbHandleDispose(fData);
}

VProcessLogActionStack::~VProcessLogActionStack()
{
    for (VLogAction* a : fActions)
        delete a;
}

LogStackServices::LogStackServices()
    : Apply(ApplyToOpenData), FlushCache([] {
          MarkCacheDirty();
          RequestCacheFlush(true);
      }),
      NewAction([](const uint8_t* header, Handle data) -> VLogAction* {
          auto* action = new VLogAction(header, data);
          // An incomplete action is turned into null here, so AddAction has one failure to test
          // and never stacks an entry without its data.
          if (action != nullptr && !action->IsComplete()) {
              delete action;
              return nullptr;
          }
          return action;
      })
{
}

LogStackServices& TheLogStackServices()
{
    static LogStackServices services;
    return services;
}

// ---------------------------------------------------------------- the manager

VLogStackManager::~VLogStackManager()
{
    for (VProcessLogActionStack* s : fStacks)
        delete s;
}

bool VLogStackManager::IsOpen(int16_t process) const
{
    return std::find(fOpen.begin(), fOpen.end(), int32_t(process)) != fOpen.end();
}

// The stack returned stays the manager's: the pointer holds until DropStack or BeginReplay deletes
// it. With make false, null means that the process has no held change, which is normal for an
// empty transaction.
VProcessLogActionStack* VLogStackManager::StackOf(int16_t process, bool make)
{
    for (VProcessLogActionStack* s : fStacks)
        if (s->fProcess == process)
            return s;
    if (!make)
        return nullptr;
    auto* s = new VProcessLogActionStack(process);
    if (s != nullptr)
        fStacks.push_back(s);
    return s;
}

void VLogStackManager::DropStack(int16_t process)
{
    for (auto it = fStacks.begin(); it != fStacks.end(); ++it)
        if ((*it)->fProcess == process) {
            // The stack's destructor deletes the actions still on it. Returning right after the
            // erase matters, as the iterator is no longer valid, and StackOf makes no second stack
            // for a process.
            delete *it;
            fStacks.erase(it);
            return;
        }
}

int32_t VLogStackManager::StackedCount(int16_t process) const
{
    for (VProcessLogActionStack* s : fStacks)
        if (s->fProcess == process)
            return int32_t(s->fActions.size());
    return 0;
}

// A repeated opening changes nothing: the process stays on the list once and keeps the changes
// already held.
bool VLogStackManager::BeginTransaction(int16_t process)
{
    if (IsOpen(process))
        return false;
    fOpen.push_back(process);
    return true;
}

int16_t VLogStackManager::AddAction(const uint8_t header[kLogActionHeaderBytes], Handle data)
{
    const LogEntryFields f = DecodeLogEntryFields(header, data);
    if (!IsOpen(f.process))
        return 0;
    VLogAction* action = TheLogStackServices().NewAction(header, data);
    VProcessLogActionStack* stack = action != nullptr ? StackOf(f.process, true) : nullptr;
    // Reached with a null action or a null stack; in both cases nothing was stacked, and deleting
    // a null action does nothing.
    if (stack == nullptr) {
        delete action;
        return kApiErrNoMemory;
    }
    stack->fActions.push_back(action);
    return 1;
}

// A process without a stack answers 0, so validating an empty or unknown transaction is no error.
// The process and its stack are gone afterwards, whatever the outcome.
int16_t VLogStackManager::ValidateTransaction(int16_t process)
{
    fOpen.erase(std::remove(fOpen.begin(), fOpen.end(), int32_t(process)), fOpen.end());
    int16_t error = 0;
    if (VProcessLogActionStack* stack = StackOf(process, false))
        for (VLogAction* a : stack->fActions) {
            const LogEntryFields f = DecodeLogEntryFields(a->fHeader, a->fData);
            // Changes applied before a failure are not undone here: when the second of three
            // fails, the first stays applied and the third is dropped with the stack.
            if ((error = TheLogStackServices().Apply(f, a->fData)) != 0)
                break;
        }
    DropStack(process);
    return error;
}

void VLogStackManager::CancelTransaction(int16_t process)
{
    fOpen.erase(std::remove(fOpen.begin(), fOpen.end(), int32_t(process)), fOpen.end());
    DropStack(process);
}

int16_t VLogStackManager::FlushAll(const std::string& path)
{
    int16_t first = 0;
    // ValidateTransaction removes the process from fOpen, so the loop runs over a copy. An error
    // in one transaction does not keep the later ones from being applied.
    const std::vector<int32_t> open = fOpen;
    for (int32_t process : open) {
        const int16_t error = ValidateTransaction(int16_t(process));
        if (first == 0)
            first = error;
        if (!path.empty())
            AppendCancelEntry(path, int16_t(process));
    }
    return first;
}

// Changes held from before are deleted without being applied; otherwise a process number met again
// in the replay would find old entries on its stack.
void VLogStackManager::BeginReplay()
{
    fOpen.clear();
    for (VProcessLogActionStack* s : fStacks)
        delete s;
    fStacks.clear();
}

int32_t VLogStackManager::EndReplay(const std::string& path)
{
    // A copy again, as CancelTransaction shortens fOpen; it also keeps the count for the answer.
    const std::vector<int32_t> open = fOpen;
    for (int32_t process : open) {
        CancelTransaction(int16_t(process));
        if (!path.empty())
            if (const int16_t error = AppendCancelEntry(path, int16_t(process)); error != 0)
                return error;
    }
    return int32_t(open.size());
}

VLogStackManager& TheLogStackManager()
{
    if (Manager() == nullptr)
        Manager() = std::make_unique<VLogStackManager>();
    return *Manager();
}

// References taken earlier from TheLogStackManager are dangling after this; the next call to it
// makes an empty manager.
void ResetLogStackManager() { Manager().reset(); }

// ---------------------------------------------------------------- selector 106

int16_t IntegrateLogEntry(const uint8_t header[kLogActionHeaderBytes], Handle data)
{
    VLogStackManager& manager = TheLogStackManager();
    const LogEntryFields f = DecodeLogEntryFields(header, data);
    int16_t error = 0;
    switch (f.operation) {
    case 1:
    case 2:
    case 3: {
        // A change of an open transaction waits for its end, whatever its number:
        // applied now, a change a cancellation later drops would stay.
        // The integrating process's own transaction holds what it applies.
        const int16_t stacked = CurrentEngineProcess().inTransaction ? 0 : manager.AddAction(header, data);
        // 0 means apply now, 1 means held and leaves the answer at 0, and a negative value is the
        // failure to stack. So after operation 4 for process 7, a change of process 7 is held
        // while one of process 8 is applied here.
        if (stacked == 0)
            error = TheLogStackServices().Apply(f, data);
        else if (stacked < 0)
            error = stacked;
        break;
    }
    case 4:
        manager.BeginTransaction(f.process);
        break;
    case 5:
        error = manager.ValidateTransaction(f.process);
        break;
    case 6:
        manager.CancelTransaction(f.process);
        break;
    case 9:
        TheLogStackServices().FlushCache();
        break;
    default:
        break;
    }
    return error;
}

void ServeIntegrateLogEntry(PluginParamBlock& block)
{
    const auto* header = static_cast<const uint8_t*>(ApiAddressArgument(block, kPbArg1, kSqAddressData));
    if (header == nullptr)
        return;
    Handle data = nullptr;
    // An argument of 0 is an entry without data and goes on with a null handle; a nonzero one that
    // yields no handle ends the call before anything is applied.
    if (block.Get<uint32_t>(kPbHandle) != 0 && (data = ApiHandleArgument(block, kPbHandle)) == nullptr)
        return;
    block.SetInt16(kPbError, IntegrateLogEntry(header, data));
}

void StartLogActionStacks() { RegisterApiService(kApiIntegrateLogEntry, ServeIntegrateLogEntry); }

void StopLogActionStacks()
{
    // The selector goes first: a call served after the reset would make a new manager.
    RegisterApiService(kApiIntegrateLogEntry, nullptr);
    ResetLogStackManager();
}
