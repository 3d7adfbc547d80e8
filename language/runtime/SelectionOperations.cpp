/*
 * Carries out deletes, jumps and selects for a table by calling the engine, then brings the loaded
 * record and the selection back into step with the result. The functions that change the current
 * record unload it or load its replacement first, and touch the selection last. State lives in the
 * engine's per-table data, so nothing is kept here between calls. The lookups at the end only
 * read: they walk field structures, or loaded record images, down through nested subtables.
 */
#include "language/runtime/SelectionOperations.h"

#include "app/Scheduler.h"
#include "engine/database/CurrentSelections.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordDelete.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordSave.h"
#include "engine/services/EngineServices.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr int16_t kNamedSetKind = 2;
constexpr int32_t kNoRecord = -1;
// Numbers from here up are exempt from the slot-count test in GotoRecordSelecting.
constexpr int32_t kFirstTemporaryRecord = 18000000;
} // namespace

int32_t DeleteSelection(int16_t table)
{
    const std::vector<int32_t> records = SelectionRecords(table);
    std::vector<int32_t> refused;
    // The list is a copy taken before the first delete, so deleting cannot shift it. Testing
    // before decrementing lets the unsigned index end at 0, and an empty selection skips the loop.
    for (size_t i = records.size(); i-- > 0;) {
        YieldIfSliceOver();
        if (!DeleteRecord(table, records[i], false, true)) {
            // Inserting at the front undoes the backward walk: with records 5, 9, 12, refusing 12
            // and then 5 leaves 5, 12.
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
    // Read before saving, because a new record gets its real number only through the save; the old
    // value tells below whether the selection must change.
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
    // With 100 slots, record 99 passes and record 100 counts as not loaded, so its empty image is
    // dropped here.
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
    // False here says only that no record was loaded; the selection has been made.
    if (!loadFirst)
        return false;
    const int32_t first = SelectedRecordNumber(0, table);
    if (first < 0) {
        UnloadRecord(table);
        return false;
    }
    return GotoRecord(first, table);
}

Handle FieldPathTarget(const FieldPath& operand, Handle defaultFields, int16_t* field)
{
    *field = operand.field;
    Handle structure = operand.table != 0 ? (TableEntryOf(operand.table) ? TableEntryOf(operand.table)->fieldArray : nullptr)
                                          : defaultFields;
    const int16_t steps = std::clamp<int16_t>(operand.stepCount, 0, 5);
    for (int16_t i = 0; i < steps && structure; ++i) {
        // Each field stepped through must exist and be a subtable. Field 3 with the single step 2
        // ends at field 2 of the structure below field 3.
        if (*field < 1 || *field > FieldArrayCount(structure) || FieldArrayType(structure, *field) != kFieldSubtable)
            return nullptr;
        structure = FieldArraySubtable(structure, *field);
        *field = operand.steps[i];
    }
    return structure;
}

namespace {

// Searches depth first and compares handles, not contents. The image returned is the direct parent
// of the buffer, which may itself be a subrecord. The depth limit bounds the recursion.
Handle OwnerBelow(Handle image, Handle fields, Handle buffer, int16_t* field, int depth)
{
    if (!image || !fields || depth > 8)
        return nullptr;
    const int16_t count = FieldArrayCount(fields);
    for (int16_t f = 1; f <= count; ++f) {
        if (FieldArrayType(fields, f) != kFieldSubtable)
            continue;
        Handle sub = FieldArraySubtable(fields, f);
        for (Handle r = FirstSubrecord(image, f); r; r = NextSubrecord(r)) {
            if (r == buffer) {
                *field = f;
                return image;
            }
            if (Handle owner = OwnerBelow(r, sub, buffer, field, depth + 1))
                return owner;
        }
    }
    return nullptr;
}

} // namespace

Handle SubtableOwnerOf(Handle buffer, int16_t* field)
{
    *field = 0;
    const int16_t tables = int16_t(std::min<size_t>(TableEntries().size(), 32767));
    for (int16_t t = 1; t <= tables; ++t) {
        const TableEntry* entry = TableEntryOf(t);
        if (Handle owner = OwnerBelow(TableState(t).image, entry ? entry->fieldArray : nullptr, buffer, field, 0))
            return owner;
    }
    return nullptr;
}

void VariableNameForMessage(ConstStringPtr name, StringPtr out)
{
    // Compiled code never runs here, so a name is always the variable's own.
    const uint8_t n = std::min<uint8_t>(name[0], 80);
    // The first byte is the length, so `out` needs room for 81 bytes.
    out[0] = n;
    std::memcpy(out + 1, name + 1, n);
}
