#include "language/commands/RecordCommands.h"

#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordSave.h"
#include "language/commands/CommandOperand.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/FieldConversion.h"
#include "language/services/InterpreterServices.h"

namespace {

bool KnownTable(int16_t table) { return table >= 1 && table <= int16_t(TableEntries().size()); }

// The table named by the command's parameter, else the process's default table.
int16_t CommandTable(const CommandCall& call)
{
    if (call.count >= 1 && call.params[0] != nullptr && IsFieldOperand(*call.params[0])) {
        const int16_t table = OperandTable(*call.params[0]);
        if (table != 0)
            return table;
    }
    return gInterpreterServices.DefaultTable();
}

void CreateRecordBody(CommandCall& call)
{
    const int16_t table = CommandTable(call);
    if (KnownTable(table))
        GotoRecord(kRecordNew, table);
}

void SaveRecordBody(CommandCall& call)
{
    const int16_t table = CommandTable(call);
    if (!KnownTable(table) || TableState(table).image == nullptr)
        return;
    SaveRecord(table, nullptr, false);
}

} // namespace

void InstallRecordCommands()
{
    RegisterCommandBody(kCmdCreateRecord, CreateRecordBody);
    RegisterCommandBody(kCmdSaveRecord, SaveRecordBody);
    // Until a command chooses one, the default table is the structure's first.
    gInterpreterServices.DefaultTable = [] { return TableEntries().empty() ? int16_t(0) : int16_t(1); };
    gInterpreterServices.WriteField = [](const FieldPath& path, const LanguageValue& value) -> int16_t {
        if (!KnownTable(path.table))
            return kErrNoSuchTable;
        return AssignFieldOperand(FieldOperand { path.table, path.field }, value) == 0 ? int16_t(0) : int16_t(18);
    };
    gInterpreterServices.ReadField = [](const FieldPath& path, LanguageValueRecord& out) -> int16_t {
        out = LanguageValueRecord {};
        if (!KnownTable(path.table))
            return kErrNoSuchTable;
        return ReadFieldOperand(FieldOperand { path.table, path.field }, out) == 0 ? int16_t(0) : int16_t(-108);
    };
}
