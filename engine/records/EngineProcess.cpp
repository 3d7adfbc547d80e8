#include "engine/records/EngineProcess.h"

#include "app/ProcessTable.h"
#include "engine/services/EngineServices.h"

#include <map>
#include <memory>

namespace {

std::map<int16_t, std::unique_ptr<EngineProcess>>& Processes()
{
    static std::map<int16_t, std::unique_ptr<EngineProcess>> processes;
    return processes;
}

} // namespace

EngineProcess& EngineProcessFor(int16_t processNumber)
{
    std::unique_ptr<EngineProcess>& slot = Processes()[processNumber];
    if (!slot)
        slot = std::make_unique<EngineProcess>();
    return *slot;
}

EngineProcess& CurrentEngineProcess() { return EngineProcessFor(CurrentProcessNumber()); }

void ResetEngineProcesses() { Processes().clear(); }

ProcessTableState& TableState(int16_t table)
{
    EngineProcess& p = CurrentEngineProcess();
    if (table < 1)
        table = 1;
    if (p.tables.size() < size_t(table))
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
