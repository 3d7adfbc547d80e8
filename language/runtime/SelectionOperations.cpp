#include "language/runtime/SelectionOperations.h"

#include "app/Scheduler.h"
#include "engine/database/CurrentSelections.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordDelete.h"
#include "engine/records/RecordSave.h"
#include "engine/services/EngineServices.h"

#include <vector>

namespace {
constexpr int16_t kNamedSetKind = 2;
constexpr int32_t kNoRecord = -1;
constexpr int32_t kFirstTemporaryRecord = 18000000;
} // namespace

int32_t DeleteSelection(int16_t table)
{
    const std::vector<int32_t> records = SelectionRecords(table);
    std::vector<int32_t> refused;
    for (size_t i = records.size(); i-- > 0;) {
        YieldIfSliceOver();
        if (!DeleteRecord(table, records[i], false, true)) {
            refused.insert(refused.begin(), records[i]);
            // A refusal is told by the locked set, not by stopping the rest.
            ClearEngineError();
        }
    }
    gEngineQueries.StoreRecordListAsSet(table, kLockedSetName, kNamedSetKind, refused);
    UnloadRecord(table);
    SetSelectionSize(table, 0);
    return int32_t(refused.size());
}

bool SelectAfterSave(int16_t table)
{
    const int32_t current = TableState(table).currentRecord;
    if (current == kNoRecord)
        return false;
    SaveRecord(table, nullptr, false);
    if (current == kRecordNew) {
        const int32_t saved = TableState(table).currentRecord;
        if (saved == kRecordNew || saved < 0)
            SetSelectionSize(table, 0);
        else
            SelectSingleRecord(table, saved);
    }
    return true;
}

void GotoRecordSelecting(int32_t record, int16_t table, bool select)
{
    UnloadRecord(table);
    if (record == kNoRecord) {
        if (select)
            SetSelectionSize(table, 0);
        return;
    }
    // A number past the table's records loads an empty read-only image: no record.
    const bool loaded = GotoRecord(record, table) &&
                        (record < gEngineDataFile.RecordSlotCount(table) || record >= kFirstTemporaryRecord);
    if (!loaded)
        UnloadRecord(table);
    if (!select)
        return;
    if (loaded)
        SelectSingleRecord(table, record);
    else
        SetSelectionSize(table, 0);
}

bool SelectAllRecords(int16_t table, bool loadFirst)
{
    ::SelectAllRecords(table);
    if (!loadFirst)
        return false;
    const int32_t first = SelectedRecordNumber(0, table);
    if (first < 0) {
        UnloadRecord(table);
        return false;
    }
    return GotoRecord(first, table);
}
