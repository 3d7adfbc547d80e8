/*
 * Collects the distinct values of a field over a selection and carries selections from table to
 * table along relations. DistinctValues chooses between walking an index and reading the selected
 * records. CarryValues looks such values up in the field at the other end of a relation, while
 * CarryByRecords loads each source record together with its related ones. Results meet in the
 * process's shared query sets, which SelectionFromQuerySets turns into a selection before
 * FreeQuerySets releases them. Searches use those same sets, so results that must outlive nested
 * searches are gathered in local sets first.
 */
#include "engine/records/SelectionQueries.h"

#include "engine/database/CurrentSelections.h"
#include "engine/database/DatabaseParameters.h"
#include "engine/records/BTree.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/RecordImage.h"
#include "engine/records/Relations.h"
#include "engine/records/Transactions.h"
#include "engine/services/EngineServices.h"
#include "framework/memory/LastError.h"

#include <algorithm>
#include <cstring>

namespace {

// What DistinctValues returns when the table is unknown, or when it is given neither a live index
// nor an indexable field.
constexpr int16_t kNoKeys = -50;
// The one result that DistinctValues also passes to SetLastError.
constexpr int16_t kMemory = -108;

Handle ArrayOf(int16_t table)
{
    TableEntry* t = TableEntryOf(table);
    return t ? t->fieldArray : nullptr;
}

// Index numbers count from 1. A deleted descriptor still has its place in the list but is treated
// as absent. The pointer goes into the list and should not be kept if the list may change.
const IndexDescriptor* LiveIndex(int16_t index)
{
    std::vector<IndexDescriptor>& all = IndexDescriptors();
    if (index < 1 || size_t(index) > all.size() || all[size_t(index - 1)].keyType == kIndexKeyDeleted)
        return nullptr;
    return &all[size_t(index - 1)];
}

bool Interrupted() { return CurrentEngineProcess().interruptFlag; }

// A progress window for the length of a loop.
struct Progress {
    // Tied to the object's lifetime, so the window also closes on the early returns out of a loop.
    // Copying is ruled out to keep one close for each open.
    Progress() { gEngineQueries.OpenProgress(std::string(), 0, 0); }
    ~Progress() { gEngineQueries.CloseProgress(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    // False when the user asked to stop.
    bool Update(size_t done, size_t total)
    {
        // The flag is read after the update, so a stop that arrives during the call is seen at
        // once.
        gEngineQueries.UpdateProgress(int32_t(done), int32_t(total), false);
        return !Interrupted();
    }
};

// The path names subtable fields from the outside in. With path 4, 2 and field 1, field 1 is read
// from each subrecord of field 2 within each subrecord of field 4, so one record can give many
// keys or none.
void KeysAlongPath(Handle fa, Handle image, int16_t field, const int16_t* path, int16_t steps,
                   std::vector<KeyValue>& out)
{
    if (image == nullptr || fa == nullptr)
        return;
    // At the end of the path the field belongs to this image. The path is not read here, so it may
    // be null when there are no steps.
    if (steps <= 0) {
        KeyValue key;
        if (field >= 1 && field <= FieldArrayCount(fa) && FieldKeyValue(fa, image, field, key))
            out.push_back(key);
        return;
    }
    // A path that does not lead through a subtable field gives no keys rather than an error.
    if (path[0] < 1 || path[0] > FieldArrayCount(fa) || FieldArrayType(fa, path[0]) != kFieldSubtable)
        return;
    Handle sub = FieldArraySubtable(fa, path[0]);
    for (Handle r = FirstSubrecord(image, path[0]); r != nullptr; r = NextSubrecord(r))
        KeysAlongPath(sub, r, field, path + 1, int16_t(steps - 1), out);
}

// The keys of a field of a record read beside the current one: the table's state (its
// current record, address, flags) stays as it was. A record that cannot be read gives
// none; a damaged one is reported by the reader.
void ReadRecordKeys(int16_t table, int32_t record, int16_t field, const int16_t* path, int16_t steps,
                    std::vector<KeyValue>& out)
{
    Handle fa = ArrayOf(table);
    EngineProcess& ep = CurrentEngineProcess();
    // A copy by value, put back right after the read. The keys are then taken from the separate
    // image, which does not depend on the table's state.
    ProcessTableState saved = TableState(table);
    // Kept so that an abort raised by this read can be undone at the end. If the read left a
    // different pending error, the flag stays as the read set it and the caller's work stops too.
    bool abort = ep.abortFlag;
    int16_t pending = ep.pendingError;
    Handle image = nullptr;
    bool read = ReadRecord(fa, &image, record, table, false);
    TableState(table) = saved;
    if (read)
        KeysAlongPath(fa, image, field, path, steps, out);
    // Tested on the handle and not on the result, so a buffer left by a failed read is released as
    // well.
    if (image != nullptr)
        DisposeRecordBuffer(image);
    // A record deleted in the transaction only stops its own read.
    if (ep.pendingError == pending)
        ep.abortFlag = abort;
}

// A CompareKey result of 2 is taken as a sorting before b, which gives std::stable_sort and
// std::binary_search one common order. Lists searched with it must have been sorted with it.
bool Before(const KeyValue& a, const KeyValue& b) { return CompareKey(a, KeyEntry { 0, -1, b }, -1, true) == 2; }
bool Same(const KeyValue& a, const KeyValue& b) { return CompareKey(a, KeyEntry { 0, -1, b }, -1, false) == 0; }

// Ascending, each value once (tolerantly equal values count as one).
void SortDistinct(std::vector<KeyValue>& values)
{
    // Sorting brings equal values together, so comparing with the last one kept is enough: 5, 3,
    // 5, 3 becomes 3, 5. The sort is stable, so of equal values the one read first stays.
    std::stable_sort(values.begin(), values.end(), Before);
    std::vector<KeyValue> out;
    out.reserve(values.size());
    for (const KeyValue& v : values)
        if (out.empty() || !Same(out.back(), v))
            out.push_back(v);
    values.swap(out);
}

// A linear search, because the list it is used on has new values appended and is not in order
// until the end.
bool Holds(const std::vector<KeyValue>& values, const KeyValue& v)
{
    return std::any_of(values.begin(), values.end(), [&](const KeyValue& x) { return Same(x, v); });
}

// With a descriptor its field and subtable path are used; without one, the request's field is read
// from the record itself. A stop by the user returns -1 and leaves the output alone.
int16_t DistinctByRecords(const DistinctRequest& r, const IndexDescriptor* desc, const std::vector<int32_t>& selection,
                          KeyValues& out)
{
    int16_t field = desc ? desc->field : r.field;
    const int16_t* path = desc ? desc->path : nullptr;
    int16_t steps = desc ? desc->steps : 0;
    std::vector<KeyValue> values;
    Progress progress;
    for (size_t k = 0; k < selection.size(); ++k) {
        if (!progress.Update(k, selection.size()))
            return -1;
        ReadRecordKeys(r.table, selection[k], field, path, steps, values);
    }
    SortDistinct(values);
    out = KeyValues(values);
    return 0;
}

int16_t DistinctByIndex(const DistinctRequest& r, const IndexDescriptor& desc, const std::vector<int32_t>& selection,
                        int32_t slots, KeyValues& values)
{
    bool inTransaction = ProcessInTransaction();
    // One bit for each record slot, telling the index walk which records belong to the selection.
    RecordSet bits;
    bits.Reset(slots);
    // The index holds no key yet for records made or changed in the transaction.
    std::vector<int32_t> leftOut;
    for (int32_t n : selection) {
        // Temporary records and records with an image in the transaction are set aside, since
        // their present values have to be read from the records themselves.
        if (n >= kFirstTemporaryRecord || (inTransaction && ReadTransactionImage(-n, r.table) != 0))
            leftOut.push_back(n);
        else
            bits.Set(n, true);
    }
    DistinctWalk walk;
    // A field of the table itself gives at most one key per record, so the number of records
    // bounds the number of keys. Through a subtable a record can give several, and the count would
    // say nothing.
    if (desc.steps == 0)
        walk.countDown = bits.Count();
    int32_t low = 0, high = 0;
    // The record range is passed on only when it spans at most 90% of the slots. With 1000 slots,
    // records 100 to 900 qualify (8000 <= 9000) and 10 to 990 do not (9800). The 64-bit product
    // cannot overflow.
    if (!inTransaction && bits.Span(low, high) && int64_t(high - low) * 10 <= int64_t(slots) * 9) {
        walk.lowRecord = low;
        walk.highRecord = high;
    }
    // Without a pending error the answer is -1, so a refused access is never mistaken for success.
    if (!EnterIndexAccess(r.index))
        return CurrentEngineProcess().pendingError != 0 ? CurrentEngineProcess().pendingError : int16_t(-1);
    int16_t result = 0;
    {
        // Lives in an inner block so that the window is closed before index access is given up.
        Progress progress;
        // Room for every selected record's value at once, rather than growing by
        // copies; what is not used is given back.
        if (walk.countDown > 0)
            values.reserve(size_t(walk.countDown), desc.keyType == 0 ? 24 : 8);
        result = DistinctIndexValues(bits, values, walk);
        values.shrink_to_fit();
    }
    LeaveIndexAccess();
    // After an error or a stop the set-aside records are not merged in; with none set aside the
    // index result is already complete.
    if (result != 0 || leftOut.empty())
        return result;
    std::vector<KeyValue> all = values.ToVector();
    for (int32_t n : leftOut) {
        std::vector<KeyValue> keys;
        ReadRecordKeys(r.table, n, desc.field, desc.path, desc.steps, keys);
        // New values go at the end, so the list needs sorting again: 2, 7 from the index and 5
        // from a changed record give 2, 7, 5 and then 2, 5, 7.
        for (const KeyValue& k : keys)
            if (!Holds(all, k))
                all.push_back(k);
    }
    SortDistinct(all);
    values = KeyValues(all);
    return 0;
}

} // namespace

int16_t DistinctValues(const DistinctRequest& r, KeyValues& values, bool* changed)
{
    // Cleared before the first check, so an early return leaves an empty list and changed as
    // false.
    values.clear();
    if (changed != nullptr)
        *changed = false;
    Handle fa = ArrayOf(r.table);
    if (fa == nullptr)
        return kNoKeys;
    // A live index takes precedence, and the request's field is checked only when there is none.
    const IndexDescriptor* desc = LiveIndex(r.index);
    if (desc == nullptr && (r.field < 1 || r.field > FieldArrayCount(fa) ||
                            !IsIndexableFieldType(FieldArrayType(fa, r.field))))
        return kNoKeys;
    std::vector<int32_t> selection = SelectionRecords(r.table);
    int32_t slots = std::max<int32_t>(0, gEngineDataFile.RecordSlotCount(r.table));
    // At least 1, because it is the divisor of the ratio below.
    int32_t records = std::max<int32_t>(1, slots);
    int64_t count = int64_t(selection.size());
    bool byIndex = false;
    if (desc != nullptr) {
        // Values inside subtables are taken from the index whatever the size of the selection.
        if (desc->steps > 0) {
            byIndex = true;
        } else {
            // The selected share in thousandths of a percent: 50 of 1000 records gives 5000. It
            // has to exceed the table's own threshold.
            int64_t ratio = count * 100000 / records;
            int32_t pages = 0;
            int32_t cachedKeys = CountCachedIndexPages(r.index, &pages);
            // The average number of keys on the cached pages, or half a page's capacity when none
            // is cached. It is at least 1, as it divides below.
            int64_t perPage = pages > 0 ? std::max(1, cachedKeys / pages) : std::max<int32_t>(1, desc->halfCapacity);
            // Estimates the index pages still to be read. With 10000 records and 2000 keys cached
            // on 40 pages, a page holds 50 keys and 160 pages remain, so the index pays only from
            // 160 selected records on.
            int64_t needed = std::max<int64_t>(0, records - cachedKeys) / perPage;
            byIndex = ratio > TableParametersOf(r.table).counters[1] && count >= needed;
        }
    }
    // An empty selection counts as success, so the array is still filled, with no values.
    int16_t result = 0;
    if (!selection.empty())
        result = byIndex ? DistinctByIndex(r, *desc, selection, slots, values)
                         : DistinctByRecords(r, desc, selection, values);
    // With arrayOnly set the values just stay in the caller's list and no variable is touched.
    if (result == 0 && !r.arrayOnly)
        result = gEngineQueries.FillArrayWithValues(r.variable, r.fieldKind, values, changed);
    if (result == kMemory)
        SetLastError(kMemory);
    return result;
}

namespace {

// Declared ahead because CarryValues uses it before its definition.
bool Indexed(Handle fa, int16_t field);

// Every record of a table whose field equals one of the values (ascending): the table
// has no index on the field, so each record is read.
bool SelectByScanning(int16_t table, int16_t field, const std::vector<KeyValue>& values)
{
    // Gathered locally and handed over at the end, so a stopped scan leaves the shared query sets
    // and the selection as they were.
    RecordSet found;
    int32_t slots = std::max<int32_t>(0, gEngineDataFile.RecordSlotCount(table));
    found.Reset(slots);
    {
        Progress progress;
        for (int32_t r = 0; r < slots; ++r) {
            if (!progress.Update(size_t(r), size_t(slots)))
                return false;
            int32_t size = 0;
            int16_t error = 0;
            // A slot without an address, or whose address cannot be read, is passed over and the
            // scan goes on.
            if (gEngineDataFile.ReadRecordAddress(r, table, &size, &error) <= 0 || error != 0)
                continue;
            std::vector<KeyValue> keys;
            ReadRecordKeys(table, r, field, nullptr, 0, keys);
            // The search relies on the values being in the order of Before. A record without a key
            // for the field does not match.
            if (!keys.empty() && std::binary_search(values.begin(), values.end(), keys.front(), Before))
                found.Set(r, true);
        }
    }
    // Frees both shared sets before main is replaced, so transaction records left from an earlier
    // search do not join the result.
    FreeQuerySets();
    CurrentQuerySets().main = std::move(found);
    bool ok = SelectionFromQuerySets(table);
    FreeQuerySets();
    return ok;
}

// The distinct values of a field over one table's selection looked up in another
// table's field (through its index when it has one): the records found become that
// table's selection. False, the selection kept, when it stopped.
bool CarryValues(int16_t fromTable, int16_t fromField, int16_t toTable, int16_t toField)
{
    Handle from = ArrayOf(fromTable), to = ArrayOf(toTable);
    DistinctRequest request;
    request.table = fromTable;
    request.field = fromField;
    // Without an index the number is below 1, LiveIndex then gives null, and the values are read
    // from the records.
    request.index = FieldIndexNumber(from, fromField);
    request.fieldKind = FieldArrayType(from, fromField);
    // The values are needed just for the lookup, so no variable is filled.
    request.arrayOnly = true;
    KeyValues distinct;
    if (DistinctValues(request, distinct) != 0)
        return false;
    std::vector<KeyValue> values = distinct.ToVector();
    if (!Indexed(to, toField))
        return SelectByScanning(toTable, toField, values);
    if (!QueryIndexWithArray(to, toField, toTable, std::move(values)))
        return false;
    bool ok = SelectionFromQuerySets(toTable);
    FreeQuerySets();
    return ok;
}

// Also checks the range, so a field number outside the table counts as not indexed and is not
// looked up.
bool Indexed(Handle fa, int16_t field)
{
    return field >= 1 && field <= FieldArrayCount(fa) && FieldIndexNumber(fa, field) >= 1;
}

// A depth-first search that takes fields in order, so it finds the first chain and not necessarily
// the shortest. Visited marks are never taken back, so a table is tried once. The table must lie
// within 0 to 255, the range of the bit set.
bool ChainStep(int16_t table, int16_t destination, uint8_t visited[32], std::vector<RelationLink>& reversed)
{
    visited[table / 8] |= uint8_t(1u << (table % 8));
    if (table == destination)
        return true;
    Handle fa = ArrayOf(table);
    for (int16_t f = 1; fa != nullptr && f <= FieldArrayCount(fa); ++f) {
        if (!IsIndexableFieldType(FieldArrayType(fa, f)))
            continue;
        int16_t related = RelatedTable(fa, f), relatedField = RelatedField(fa, f);
        if (related < 1 || related > 255 || relatedField < 1 || ArrayOf(related) == nullptr)
            continue;
        if (visited[related / 8] & (1u << (related % 8)))
            continue;
        if (ChainStep(related, destination, visited, reversed)) {
            // Links are added while returning from the destination, so the last comes first: A to
            // B to C stores B-C and then A-B.
            reversed.push_back(RelationLink { table, f, related, relatedField });
            return true;
        }
    }
    return false;
}

// Every record of the source's selection loaded with its related records, along the
// chain's tables only: the destination's current records become its selection.
bool CarryByRecords(int16_t source, int16_t destination, const std::vector<RelationLink>& chain)
{
    RelationContext shut;
    // Closes the tables 1 to 255 and then opens those on the chain, so loading follows relations
    // between these tables alone.
    for (int16_t t = 1; t <= 255; ++t)
        shut.visited[t / 8] |= uint8_t(1u << (t % 8));
    for (const RelationLink& link : chain)
        for (int16_t t : { link.table, link.relatedTable })
            shut.visited[t / 8] &= uint8_t(~(1u << (t % 8)));
    // The chain is followed whether or not its relations are automatic.
    RelationSwitches switches = ProcessRelationSwitches();
    // Set for this process until the saved switches are put back after the loop, which also
    // happens when the user stops.
    ProcessRelationSwitches().allOneAutomatic = true;
    std::vector<int32_t> selection = SelectionRecords(source);
    // Loading related records runs index searches of its own: the marks are kept here.
    QuerySets marks;
    marks.main.Reset(std::max<int32_t>(0, gEngineDataFile.RecordSlotCount(destination)));
    bool stopped = false;
    {
        Progress progress;
        for (size_t k = 0; k < selection.size(); ++k) {
            if (!progress.Update(k, selection.size())) {
                stopped = true;
                break;
            }
            // A fresh copy for each record, because loading marks tables as visited. With a shared
            // context the second record would find the chain closed.
            RelationContext context = shut;
            if (!LoadRecordImage(selection[k], source, true, false, &context))
                continue;
            int32_t current = TableState(destination).currentRecord;
            // Current records from kFirstTemporaryRecord up are marked in the transaction set by
            // their distance from it, others in the main set. A negative number means no related
            // record and marks nothing. Several source records leading to one destination record
            // set the same bit.
            if (current >= kFirstTemporaryRecord)
                marks.transaction.Set(current - kFirstTemporaryRecord, true);
            else if (current >= 0)
                marks.main.Set(current, true);
        }
    }
    ProcessRelationSwitches() = switches;
    CurrentQuerySets() = std::move(marks);
    // A stop skips the call, so the destination keeps its selection.
    bool ok = !stopped && SelectionFromQuerySets(destination);
    FreeQuerySets();
    // The loop leaves the last source record loaded, so it is dropped.
    UnloadRecord(source);
    return ok;
}

} // namespace

// Carries the selection against the relation's direction: the field belongs to table, and the
// selection of the table it relates to decides which records of table are selected.
int16_t RelateSelectionByField(int16_t table, int16_t field)
{
    Handle fa = ArrayOf(table);
    if (fa == nullptr || field < 1 || field > FieldArrayCount(fa))
        return kNoRelation;
    int16_t related = RelatedTable(fa, field), relatedField = RelatedField(fa, field);
    Handle ra = ArrayOf(related);
    if (ra == nullptr || relatedField < 1 || relatedField > FieldArrayCount(ra) ||
        !IsIndexableFieldType(FieldArrayType(fa, field)))
        return kNoRelation;
    if (Indexed(ra, relatedField) || !Indexed(fa, field)) {
        // Both indexed, or no index to look the values up in.
        CarryValues(related, relatedField, table, field);
        return 0;
    }
    // What remains is an index on this field but none on the related one, so each related record
    // is read and its value looked up here.
    std::vector<int32_t> selection = SelectionRecords(related);
    FreeQuerySets();
    // Emptied and sized once before the loop, as the selection is made from the sets only after
    // the last lookup.
    CurrentQuerySets().main.Reset(std::max<int32_t>(0, gEngineDataFile.RecordSlotCount(table)));
    {
        Progress progress;
        for (size_t k = 0; k < selection.size(); ++k) {
            if (!progress.Update(k, selection.size())) {
                // A stop drops what was gathered and keeps the selection, but still returns 0 like
                // a finished run.
                FreeQuerySets();
                return 0;
            }
            std::vector<KeyValue> keys;
            ReadRecordKeys(related, selection[k], relatedField, nullptr, 0, keys);
            if (keys.empty())
                continue;
            QueryBounds& bounds = ProcessQueryBounds();
            bounds.low = keys.front();
            bounds.high = keys.front();
            // The bounds are shared by the process and may carry flags from an earlier search.
            // Both ends must be inclusive for a range of one value to match anything.
            bounds.lowExclusive = bounds.highExclusive = false;
            QueryIndexByBounds(fa, field, int16_t(-table));
        }
    }
    SelectionFromQuerySets(table);
    FreeQuerySets();
    return 0;
}

bool FindRelationChain(int16_t source, int16_t destination, std::vector<RelationLink>& chain)
{
    chain.clear();
    // The limit of 255 matches the 32 bytes of visited bits that ChainStep indexes without
    // checking.
    if (source < 1 || source > 255 || destination < 1 || destination > 255 || ArrayOf(source) == nullptr)
        return false;
    uint8_t visited[32] = {};
    std::vector<RelationLink> reversed;
    if (!ChainStep(source, destination, visited, reversed))
        return false;
    chain.assign(reversed.rbegin(), reversed.rend());
    // With source equal to destination the search succeeds without a link, which is reported as no
    // chain.
    return !chain.empty();
}

bool RelateSelection(int16_t source, int16_t destination)
{
    std::vector<RelationLink> chain;
    if (!FindRelationChain(source, destination, chain))
        return false;
    // Each link leaves a selection on its related table that the next link starts from, so
    // selections of tables between source and destination change as well.
    for (size_t k = 0; k < chain.size(); ++k) {
        const RelationLink& link = chain[k];
        // Without an index on the link's own field its values have to be read record by record, so
        // loading the related records along the way can take the place of a value lookup.
        if (!Indexed(ArrayOf(link.table), link.field) && Indexed(ArrayOf(link.relatedTable), link.relatedField)) {
            // Loading related records finds them through the indexes of the fields
            // they relate to: when every link ahead has one, the rest goes that way.
            bool indexedAhead = std::all_of(chain.begin() + long(k), chain.end(), [](const RelationLink& l) {
                return Indexed(ArrayOf(l.relatedTable), l.relatedField);
            });
            if (indexedAhead)
                return CarryByRecords(source, destination, chain);
        }
        // A failure ends the walk here, and tables reached by earlier links keep their new
        // selections.
        if (!CarryValues(link.table, link.field, link.relatedTable, link.relatedField))
            return false;
    }
    return true;
}
