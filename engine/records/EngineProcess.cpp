#include "engine/records/EngineProcess.h"

#include "app/ProcessTable.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/RecordImage.h"
#include "engine/services/EngineServices.h"

#include <algorithm>
#include <map>
#include <memory>

namespace {

std::map<int16_t, std::unique_ptr<EngineProcess>>& Processes()
{
    static std::map<int16_t, std::unique_ptr<EngineProcess>> processes;
    return processes;
}

void ForgetLastProcess() { gLastEngineProcess = nullptr; }

} // namespace

int16_t gLastEngineProcessNumber = 0;
EngineProcess* gLastEngineProcess = nullptr;

EngineProcess& FindOrMakeEngineProcess(int16_t processNumber)
{
    std::unique_ptr<EngineProcess>& slot = Processes()[processNumber];
    if (!slot)
        slot = std::make_unique<EngineProcess>();
    gLastEngineProcessNumber = processNumber;
    gLastEngineProcess = slot.get();
    return *slot;
}

EngineProcess* FindEngineProcess(int16_t processNumber)
{
    auto it = Processes().find(processNumber);
    return it == Processes().end() ? nullptr : it->second.get();
}

void ResetEngineProcesses()
{
    ForgetLastProcess();
    Processes().clear();
}

void ReleaseEngineProcess(int16_t processNumber)
{
    auto it = Processes().find(processNumber);
    if (it == Processes().end())
        return;
    EngineProcess& p = *it->second;
    for (ProcessTableState& s : p.tables)
        if (s.loaded && s.image != nullptr)
            DisposeRecordBuffer(s.image);
    if (p.stream.data != nullptr)
        DisposeCacheHandle(p.stream.data);
    ForgetLastProcess();
    Processes().erase(it);
}

ProcessTableState& GrowTableStates(EngineProcess& p, int16_t table)
{
    // Room for every table a structure may hold, so that a table touched later (one
    // added while the database is open among them) never moves the states that
    // callers hold.
    if (p.tables.capacity() < 255)
        p.tables.reserve(std::max<size_t>(255, size_t(table)));
    p.tables.resize(size_t(table));
    return p.tables[size_t(table - 1)];
}

void ReportEngineError(int16_t code)
{
    EngineProcess& p = CurrentEngineProcess();
    // Private index trees left half changed for want of memory: the transaction
    // cannot be validated.
    if (code == memFullErr && p.privateMode && gEngineLater.InTransaction())
        gEngineLater.TransactionOutOfMemory();
    EngineProcess& q = CurrentEngineProcess();
    if (!q.abortFlag)
        q.pendingError = code;
    q.abortFlag = true;
}

void ClearEngineError()
{
    EngineProcess& p = CurrentEngineProcess();
    p.pendingError = 0;
    p.abortFlag = false;
}
