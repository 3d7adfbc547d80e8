/*
 * Walks the tree that field arrays form when a subtable field of one array leads to another array.
 * The searches start from the entries of the table list and go down depth first, to find either
 * the array that holds a subtable or the table at the top of it. The refresh goes the same way
 * down: it lays out an array, writes its table number, recurses into its subtables and then has
 * the relations of its fields checked. RefreshAllTables runs that refresh under a semaphore and
 * tells the explorer after releasing it.
 */
#include "engine/records/TableDesign.h"

#include "app/DesignWindowRegistry.h"
#include "app/Scheduler.h"
#include "app/Semaphores.h"
#include "app/services/ExplorerServices.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "engine/records/Relations.h"
#include "toolbox/Memory.h"

#include <cstring>

namespace {

// Subtables nest at most this deep; a deeper chain is a damaged structure, and a
// cycle must not send the walk round for ever.
constexpr int16_t kMaxSubtableDepth = 16;

// A null handle or a block shorter than the header fails here, before the flag bytes at fixed
// offsets are read or the table number is written.
bool HasHeader(Handle fieldArray) { return fieldArray && TbHandleGetSize(fieldArray) >= kFieldArrayHeader; }

// Depth-first search below `structure`; `*depth` counts the subtable fields entered.
Handle ParentIn(Handle structure, Handle subtable, int16_t level, int16_t* depth)
{
    // Levels count from 1 for the fields of a table itself, so level 16 is still searched and
    // level 17 ends the descent.
    if (level > kMaxSubtableDepth)
        return nullptr;
    const int16_t count = FieldArrayCount(structure);
    for (int16_t f = 1; f <= count; ++f) {
        Handle sub = FieldArraySubtable(structure, f);
        if (!sub)
            continue;
        if (sub == subtable) {
            *depth = level;
            return structure;
        }
        // The call that finds the match writes its own level to depth, and the callers above leave
        // it alone. A subtable inside a table's subtable thus comes back with depth 2.
        if (Handle parent = ParentIn(sub, subtable, int16_t(level + 1), depth))
            return parent;
    }
    return nullptr;
}

int16_t TopTableOf(Handle subtable, int16_t* depth)
{
    *depth = 0;
    const std::vector<TableEntry>& tables = TableEntries();
    for (size_t t = 0; t < tables.size(); ++t) {
        if (tables[t].fieldArray == nullptr)
            continue;
        // A table's own field array also matches, with depth 0 and the number of its entry plus
        // one.
        if (tables[t].fieldArray == subtable)
            return int16_t(t + 1);
        if (ParentIn(tables[t].fieldArray, subtable, 1, depth))
            return int16_t(t + 1);
    }
    *depth = 0;
    return 0;
}

uint16_t DescriptorFlags(const uint8_t* d)
{
    uint16_t v;
    std::memcpy(&v, d + kFdFlags, 2);
    return v;
}

int16_t DescriptorWord(const uint8_t* d, int32_t at)
{
    int16_t v;
    std::memcpy(&v, d + at, 2);
    return v;
}

bool RefreshLevel(Handle fieldArray, int16_t value, bool withRelations, int16_t table, int16_t level)
{
    if (!HasHeader(fieldArray) || level > kMaxSubtableDepth)
        return false;
    uint8_t* p = reinterpret_cast<uint8_t*>(*fieldArray);
    const uint8_t hadBlobs = p[kFaHasBlobs];
    const uint8_t hadSubtables = p[kFaHasSubtables];
    if (withRelations)
        ComputeFieldOffsets(fieldArray);
    // The handle is dereferenced again, so p holds even if ComputeFieldOffsets moved the block.
    p = reinterpret_cast<uint8_t*>(*fieldArray);
    // Without withRelations nothing is recomputed between the two reads, so the result is then
    // false.
    const bool changed = p[kFaHasBlobs] != hadBlobs || p[kFaHasSubtables] != hadSubtables;
    std::memcpy(p + kFaTable, &value, 2);

    const int16_t count = FieldArrayCount(fieldArray);
    for (int16_t f = 1; f <= count; ++f) {
        // Subtables get 0 as their header value, while the number of the top table is passed down
        // unchanged for the relation checks.
        if (Handle sub = FieldArraySubtable(fieldArray, f))
            RefreshLevel(sub, 0, withRelations, table, int16_t(level + 1));
    }
    // Relations are only checked while the structure may still change.
    if (Sched().quitAll != 0)
        return changed;
    for (int16_t f = 1; f <= count; ++f) {
        const uint8_t* d = FieldDescriptorAt(fieldArray, f);
        if (!d || d[kFdType] == kFieldSubtable)
            continue;
        const int16_t related = DescriptorWord(d, kFdRelatedTable);
        const bool automaticMany = (DescriptorFlags(d) & kFieldFlagAutoMany) != 0;
        // In table 3 a field related to table 5 is checked, but one related to table 3 itself only
        // when its automatic-many flag is set.
        const bool toAnotherTable = related > 0 && related != table;
        if (automaticMany || toAnotherTable)
            TheExplorerServices().CheckFieldRelation(table, f);
    }
    return changed;
}

} // namespace

Handle FindParentOfSubtable(Handle subtable, int16_t* depth)
{
    int16_t d = 0;
    Handle parent = nullptr;
    if (subtable) {
        for (const TableEntry& entry : TableEntries()) {
            if (entry.fieldArray && (parent = ParentIn(entry.fieldArray, subtable, 1, &d)) != nullptr)
                break;
        }
    }
    if (!parent)
        d = 0;
    if (depth)
        *depth = d;
    return parent;
}

int16_t FindTableOfSubtable(Handle subtable, int16_t* depth)
{
    int16_t d = 0;
    const int16_t table = subtable ? TopTableOf(subtable, &d) : int16_t(0);
    if (depth)
        *depth = d;
    return table;
}

bool RefreshTableDesign(Handle fieldArray, int16_t value, bool withRelations)
{
    int16_t depth = 0;
    // A subtable comes with value 0, so its table and depth are searched for. Starting at that
    // depth keeps the nesting limit counted from the table.
    const int16_t table = value != 0 ? value : FindTableOfSubtable(fieldArray, &depth);
    return RefreshLevel(fieldArray, value, withRelations, table, int16_t(depth));
}

void RefreshAllTables(bool withRelations)
{
    uint8_t name[32];
    // The semaphore's name is a length byte followed by its characters, without a closing zero;
    // the buffer has room for 31 of them.
    name[0] = uint8_t(std::strlen(kDesignFormSemaphore));
    std::memcpy(name + 1, kDesignFormSemaphore, name[0]);
    // Other processes run while this one waits, so the table list is fetched only after the
    // semaphore has been obtained.
    while (SetSemaphore(name, 0))
        YieldProcess();
    std::vector<TableEntry>& tables = TableEntries();
    for (size_t t = 0; t < tables.size(); ++t) {
        if (tables[t].fieldArray)
            RefreshTableDesign(tables[t].fieldArray, int16_t(t + 1), withRelations);
    }
    ClearSemaphore(name);
    ExplorerServices& explorer = TheExplorerServices();
    explorer.TablesRefreshed();
    if (explorer.ExplorerWindowOpen())
        explorer.RefreshExplorer();
}
