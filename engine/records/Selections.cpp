/*
 * Keeps one list of record numbers per process and table, created empty on first request and
 * handed out by reference for callers to change in place.
 */
#include "engine/records/Selections.h"

#include "app/ProcessTable.h"
#include "engine/services/EngineServices.h"

#include <map>
#include <utility>

namespace {

std::map<std::pair<int16_t, int16_t>, std::vector<int32_t>>& All()
{
    static std::map<std::pair<int16_t, int16_t>, std::vector<int32_t>> selections;
    return selections;
}

} // namespace

// Adding other selections leaves this reference valid; DropSelections invalidates it.
std::vector<int32_t>& SelectionNumbers(int16_t table) { return All()[{ CurrentProcessNumber(), table }]; }

void SelectAllRecords(int16_t table)
{
    std::vector<int32_t>& s = SelectionNumbers(table);
    s.clear();
    int32_t slots = gEngineDataFile.RecordSlotCount(table);
    for (int32_t r = 0; r < slots; ++r) {
        int32_t size = 0;
        int16_t error = 0;
        // Slots without a positive address are skipped: if slot 1 of 0 to 2 fails, the selection
        // is 0, 2.
        if (gEngineDataFile.ReadRecordAddress(r, table, &size, &error) > 0 && error == 0)
            s.push_back(r);
    }
}

// Drops the lists of every process, not just the current one.
void DropSelections() { All().clear(); }
