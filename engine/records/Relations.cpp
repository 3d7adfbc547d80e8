/*
 * Follows relations between tables as records are loaded, in both directions, and decides which
 * relations are automatic for the current process. StartRelations hooks the two loaders into the
 * engine; a walk shares one RelationContext, which LoadRecordImage also receives, and its visited
 * bits keep the walk from entering a table again. Whether a relation is automatic comes from the
 * field's descriptor flags, overlaid by overrides and switches held per process in two static
 * maps. The one-to-many loader works from the record current in the one table, so that record has
 * to be loaded first.
 */
#include "engine/records/Relations.h"

#include "app/ProcessTable.h"
#include "engine/records/BTree.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/RecordImage.h"
#include "engine/database/CurrentSelections.h"
#include "engine/services/EngineServices.h"
#include "engine/services/EntryServices.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace {

// Copies the bytes instead of casting the pointer, so a descriptor value at an odd offset can be
// read without an alignment or aliasing problem.
template <typename T> T Get(const void* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The key pairs the process number with a field array, so a table and each of its subtables have
// separate entries in each process. Inserting into a std::map leaves other elements where they
// are, so a TableRelationData pointer outlives lookups of other tables.
std::map<std::pair<int16_t, Handle>, TableRelationData>& States()
{
    static std::map<std::pair<int16_t, Handle>, TableRelationData> states;
    return states;
}

std::map<int16_t, RelationSwitches>& Switches()
{
    static std::map<int16_t, RelationSwitches> switches;
    return switches;
}

// Null for an unknown table, which callers test before they use the array.
Handle ArrayOf(int16_t table)
{
    TableEntry* t = TableEntryOf(table);
    return t ? t->fieldArray : nullptr;
}

// Field n sits at n - 1, so 0 and numbers past the vector give null. The pointer goes into that
// vector and holds until FindTableDataHandle grows it or DropRelationStates clears the map.
RelationEntry* EntryOf(Handle fa, int16_t field)
{
    TableRelationData* data = FindTableDataHandle(fa);
    if (data == nullptr || field < 1 || field > int16_t(data->fields.size()))
        return nullptr;
    return &data->fields[size_t(field - 1)];
}

// One bit per table: table 10 is bit 2 of byte 1 (10 / 8 = 1, 10 % 8 = 2). A number outside 0 to
// 255 has no bit and reads as not visited.
bool Visited(const uint8_t visited[32], int16_t table)
{
    return table >= 0 && table < 256 && (visited[table / 8] & (1 << (table % 8))) != 0;
}
void MarkVisited(uint8_t visited[32], int16_t table)
{
    if (table >= 0 && table < 256)
        visited[table / 8] |= uint8_t(1 << (table % 8));
}

// RelatedTable and RelatedField screen out subtables but not pictures, so the picture test here
// keeps those descriptor bytes from being taken for a relation. Both numbers must be positive.
bool HasRelation(Handle fa, int16_t field)
{
    uint8_t type = FieldArrayType(fa, field);
    return type != kFieldSubtable && type != kFieldPicture && RelatedTable(fa, field) > 0 &&
           RelatedField(fa, field) > 0;
}

// The field of a subtable that a relation to the subtable targets: the first one of
// the value's type marked as a relation target.
int16_t SubtableTargetField(Handle sub, uint8_t type)
{
    // Fields count from 1, which leaves 0 free to mean no target. A null subtable skips the loop
    // and gives 0 as well.
    for (int16_t i = 1; sub != nullptr && i <= FieldArrayCount(sub); ++i)
        if (FieldArrayType(sub, i) == type && (FieldDescriptorFlags(sub, i) & kFieldFlagRelationTarget))
            return i;
    return 0;
}

// Values match as the index finds them (8-byte integers as signed numbers).
bool SameKey(const KeyValue& a, const KeyValue& b)
{
    // CompareKey takes a KeyEntry on its right side, so b is wrapped in one. The type test comes
    // first, so keys of different types never match.
    KeyEntry e;
    e.value = b;
    return a.type == b.type && CompareKey(a, e, -1, false) == 0;
}

// The noted subrecord of a subtable field when it is still in the image's chain.
Handle NotedSubrecord(Handle fa, Handle image, int16_t field)
{
    // The noted handle is only compared with those in the chain, not followed, because it may have
    // been noted for another image.
    RelationEntry* e = EntryOf(fa, field);
    if (e == nullptr || e->currentSubrecord == nullptr)
        return nullptr;
    for (Handle r = FirstSubrecord(image, field); r != nullptr; r = NextSubrecord(r))
        if (r == e->currentSubrecord)
            return r;
    // A handle missing from this chain is forgotten, and the caller falls back to the first
    // subrecord.
    e->currentSubrecord = nullptr;
    return nullptr;
}

// The subrecord of the related record's subtable chain whose target field holds the
// key; noted in the relation entry, its counter advanced.
Handle MatchSubrecord(int16_t related, int16_t field, const KeyValue& key)
{
    // Searches the image that is loaded for the related table now, so the related record has to be
    // loaded before this is called.
    Handle fa = ArrayOf(related);
    Handle image = TableState(related).image;
    Handle sub = FieldArraySubtable(fa, field);
    int16_t target = SubtableTargetField(sub, key.type);
    if (image == nullptr || target == 0)
        return nullptr;
    // The first match in chain order wins when several subrecords hold the same key.
    for (Handle r = FirstSubrecord(image, field); r != nullptr; r = NextSubrecord(r)) {
        KeyValue k;
        if (FieldKeyValue(sub, r, target, k) && SameKey(key, k)) {
            // NotedSubrecord reads this note when the walk goes down into the related record's
            // subtables. Without an entry the subrecord is still returned, just not noted.
            if (RelationEntry* e = EntryOf(fa, field)) {
                e->currentSubrecord = r;
                e->counter1 += 1;
            }
            return r;
        }
    }
    return nullptr;
}

// The text of a key as the chooser shows it.
std::string KeyText(const KeyValue& k)
{
    switch (k.type) {
    case kFieldAlpha:
        // The first byte is the length and the characters follow it: 3, A, b, c gives "Abc".
        return std::string(reinterpret_cast<const char*>(k.alpha + 1), k.alpha[0]);
    case kFieldRealValue:
        // std::to_string writes six decimals, so 2.5 is shown as 2.500000.
        return std::to_string(k.real);
    case kFieldDateValue:
        // The three parts are joined in stored order without padding, so 5, 7, 1999 becomes
        // 5/7/1999.
        return std::to_string(k.date[0]) + "/" + std::to_string(k.date[1]) + "/" + std::to_string(k.date[2]);
    case kFieldBooleanValue:
    case kFieldIntegerValue:
        return std::to_string(k.i16);
    case kFieldLongValue:
    case kFieldTimeValue:
        return std::to_string(k.i32);
    default:
        return std::to_string(k.i64);
    }
}

// The related record for a value being entered: the one record holding it, else the
// user's choice among those that match it (a pattern), else none.
int32_t ChooseRelatedRecord(const KeyValue& key, int16_t field, int16_t table)
{
    // The key is compared with the field's index, so the types must be equal and the field must
    // have an index; otherwise the answer is -1 before any search.
    Handle fa = ArrayOf(table);
    if (fa == nullptr || field < 1 || field > FieldArrayCount(fa) || FieldArrayType(fa, field) != key.type)
        return -1;
    int16_t index = FieldIndexNumber(fa, field);
    if (index < 1 || !EnterIndexAccess(index))
        return -1;
    // Equal low and high bounds narrow the range query to the entries that match this one key.
    QueryBounds bounds;
    bounds.low = key;
    bounds.high = key;
    QueryIndex(table, bounds);
    LeaveIndexAccess();
    // Copied out before the sets are freed, as the list is still needed while candidates are
    // loaded below.
    std::vector<int32_t> found = CurrentQuerySets().main.Records();
    FreeQuerySets();
    if (found.size() == 1)
        return found.front();
    // With several matches and no chooser installed, the result is the same as for no match.
    if (found.empty() || !gEngineEntry.ChooseRelatedRecord)
        return -1;
    std::vector<RelatedChoice> choices;
    for (int32_t r : found) {
        // Each candidate is loaded as the table's current record to read its text. One that did
        // not become current, or whose field gives no key, is left out of the choices.
        LoadRecordImage(r, table, false, false, nullptr);
        KeyValue k;
        Handle image = TableState(table).image;
        if (TableState(table).currentRecord == r && image != nullptr && FieldKeyValue(fa, image, field, k))
            choices.push_back({ r, KeyText(k) });
    }
    // The loop leaves a candidate loaded, which must not pass for the user's choice.
    UnloadRecord(table);
    return gEngineEntry.ChooseRelatedRecord(table, field, KeyText(key), choices);
}

// Follows the automatic many-to-one relations of the fields of an image (a record or
// a subrecord of the table), then those of its subrecords: the noted one of each
// subtable field, else the first.
void LoadRelatedOneOf(Handle fa, Handle image, int16_t table, RelationContext& context, int depth)
{
    for (int16_t i = 1; i <= FieldArrayCount(fa); ++i) {
        if (!HasRelation(fa, i) || !IsAutoOneRelation(fa, i))
            continue;
        // With a filter set, only the field of that number at depth 0 is followed. Subtables
        // number their own fields, so an equal number further down would be a different field.
        if (context.filter != 0 && (depth != 0 || context.filter != i))
            continue;
        int16_t related = RelatedTable(fa, i);
        int16_t relatedField = RelatedField(fa, i);
        // Skipping the table itself and visited tables ends cycles: with A related to B and B to
        // A, the walk stops at B because A is already marked.
        if (related == table || Visited(context.visited, related) || TableEntryOf(related) == nullptr)
            continue;
        // Marked before the load, since LoadRecordImage gets the same context and must find this
        // table closed.
        MarkVisited(context.visited, related);
        KeyValue key;
        int32_t found = -1;
        bool chosen = false;
        bool hasKey = image != nullptr && FieldKeyValue(fa, image, i, key);
        bool toSubtable = FieldArrayType(ArrayOf(related), relatedField) == kFieldSubtable;
        // A choice is offered just for the field being entered. A relation to a subtable goes
        // through FindRelatedRecord instead, which knows how to swap in the subtable's target
        // field.
        if (hasKey && context.filter == i && !toSubtable) {
            found = ChooseRelatedRecord(key, relatedField, related);
            chosen = found >= 0;
        } else if (hasKey) {
            found = FindRelatedRecord(key, relatedField, related);
        }
        // Saved and put back because this code can itself run inside an outer load that has
        // already set the flag.
        bool was = context.following;
        context.following = true;
        // The load is requested even without a match, with kRecordNone, rather than skipped.
        LoadRecordImage(found >= 0 ? found : kRecordNone, related, false, false, &context);
        context.following = was;
        // Emptied first; the selection becomes the single related record only once the test below
        // confirms that the record is current.
        SetSelectionSize(related, 0);
        if (found < 0 || TableState(related).currentRecord != found)
            continue;
        Handle relatedArray = ArrayOf(related);
        Handle relatedImage = TableState(related).image;
        // What was entered may be a pattern, so the chosen record's real value replaces it. The
        // raw bytes are copied, hence the demand for equal field types.
        if (chosen && FieldArrayType(relatedArray, relatedField) == FieldArrayType(fa, i)) {
            // The entered value becomes the chosen record's.
            std::vector<uint8_t> bytes;
            if (GetRecordFieldBytes(relatedImage, relatedField, bytes) &&
                SetRecordFieldBytes(image, i, bytes.data(), int32_t(bytes.size()))) {
                // Reached only when the bytes were both read and stored, so a failed copy does not
                // mark the record as changed.
                MarkFieldChanged(image, i);
                TableState(table).modified = 1;
            }
        }
        SelectSingleRecord(related, found);
        // The matching subrecord is noted first, so that the related record's
        // relations follow it rather than the first of its chain.
        if (toSubtable)
            MatchSubrecord(related, relatedField, key);
        // Goes on depth first from the related record with the same context, so a table reachable
        // by two paths is loaded through the first one taken.
        LoadRelatedOneRecords(related, context);
    }
    // Depth counts nested subtables and starts at 0 for each table. Relations of a subrecord at
    // depth 5 have been followed above, but its own subtables are not entered.
    if (depth >= 5 || image == nullptr)
        return;
    for (int16_t i = 1; i <= FieldArrayCount(fa); ++i) {
        if (FieldArrayType(fa, i) != kFieldSubtable)
            continue;
        Handle r = NotedSubrecord(fa, image, i);
        if (r == nullptr)
            r = FirstSubrecord(image, i);
        // The parent's table number is passed down, so a subtable field that relates back to its
        // own table is skipped as well.
        if (r != nullptr)
            LoadRelatedOneOf(FieldArraySubtable(fa, i), r, table, context, depth + 1);
    }
}

} // namespace

// Looking up a new process number creates its switches with both off, so nothing is forced until
// someone sets them through this reference.
RelationSwitches& ProcessRelationSwitches() { return Switches()[CurrentProcessNumber()]; }

// Takes table before field, while ChooseRelatedRecord takes field before table. Both are int16_t,
// so the compiler will not notice a swap.
int32_t LookUpRelatedRecord(const KeyValue& key, int16_t table, int16_t field)
{
    return ChooseRelatedRecord(key, field, table);
}

RelationContext ProcessRelationContext()
{
    // The set is copied, so marks made during a walk do not close tables for the whole process.
    RelationContext context;
    std::memcpy(context.visited, CurrentEngineProcess().visitedTables, sizeof context.visited);
    return context;
}

// A field without a descriptor reads as having no flags set.
uint16_t FieldDescriptorFlags(Handle fa, int16_t field)
{
    uint8_t* d = FieldDescriptorAt(fa, field);
    return d ? Get<uint16_t>(d + kFdFlags) : 0;
}
// Gives 0 for a subtable field or a missing descriptor, which callers take as no relation.
int16_t RelatedTable(Handle fa, int16_t field)
{
    uint8_t* d = FieldDescriptorAt(fa, field);
    return d && FieldArrayType(fa, field) != kFieldSubtable ? Get<int16_t>(d + kFdRelatedTable) : 0;
}
int16_t RelatedField(Handle fa, int16_t field)
{
    uint8_t* d = FieldDescriptorAt(fa, field);
    return d && FieldArrayType(fa, field) != kFieldSubtable ? Get<int16_t>(d + kFdRelatedField) : 0;
}

// Creates the entries on first use and grows them when the table has gained fields. They are not
// shortened here, and growing can move them, so RelationEntry pointers should not be kept across
// calls.
TableRelationData* FindTableDataHandle(Handle fa)
{
    if (fa == nullptr)
        return nullptr;
    TableRelationData& data = States()[{ CurrentProcessNumber(), fa }];
    size_t n = size_t(std::max<int16_t>(0, FieldArrayCount(fa)));
    if (data.fields.size() < n)
        data.fields.resize(n);
    return &data;
}

// Clears the state of every process, so pointers and references obtained earlier from either map
// become invalid.
void DropRelationStates()
{
    States().clear();
    Switches().clear();
}

// The process switch wins, then the field's override, then the structure's flag. With the flag set
// and an override of 1 the answer is false, as only 2 means on; 0 falls through to the flag. The
// switch answers true even for a field without a relation, which is why LoadRelatedOneOf tests
// HasRelation first.
bool IsAutoOneRelation(Handle fa, int16_t field)
{
    if (ProcessRelationSwitches().allOneAutomatic)
        return true;
    if (RelationEntry* e = EntryOf(fa, field); e != nullptr && e->oneOverride != 0)
        return e->oneOverride == 2;
    return (FieldDescriptorFlags(fa, field) & kFieldFlagAutoOne) != 0;
}

// Same order of precedence as for the one direction, with its own switch, override and flag.
bool IsAutoManyRelation(Handle fa, int16_t field)
{
    if (ProcessRelationSwitches().allManyAutomatic)
        return true;
    if (RelationEntry* e = EntryOf(fa, field); e != nullptr && e->manyOverride != 0)
        return e->manyOverride == 2;
    return (FieldDescriptorFlags(fa, field) & kFieldFlagAutoMany) != 0;
}

// Looks through one possible many table, going down into subtables, for an automatic relation to
// exactly this table and field. The first one found is enough.
bool FindAutoManyRelation(Handle fa, int16_t table, int16_t field)
{
    for (int16_t i = 1; i <= FieldArrayCount(fa); ++i) {
        if (FieldArrayType(fa, i) == kFieldSubtable) {
            if (Handle sub = FieldArraySubtable(fa, i); sub != nullptr && FindAutoManyRelation(sub, table, field))
                return true;
            continue;
        }
        if (RelatedTable(fa, i) == table && RelatedField(fa, i) == field && IsAutoManyRelation(fa, i))
            return true;
    }
    return false;
}

bool IsRelationTarget(int16_t table, int16_t field)
{
    Handle fa = ArrayOf(table);
    if (fa == nullptr)
        return true;
    // Tested before the switch, so forcing the many direction does not turn an unmarked field into
    // a target.
    if (!(FieldDescriptorFlags(fa, field) & kFieldFlagRelationTarget))
        return false;
    if (ProcessRelationSwitches().allManyAutomatic)
        return true;
    RelationEntry* e = EntryOf(fa, field);
    if (e == nullptr)
        return false;
    // The search runs through the tables until one relates here automatically, so its answer is
    // kept in the entry. SetFieldRelationModes keeps that answer in step when an override changes.
    if (e->targetCache == 0) {
        bool found = false;
        for (int16_t t = 1; t <= int16_t(TableEntries().size()) && !found; ++t)
            found = FindAutoManyRelation(ArrayOf(t), table, field);
        e->targetCache = found ? 2 : 1;
    }
    return e->targetCache == 2;
}

// Modes are one above the stored override: 3 stores 2 (on), 2 stores 1 (off), 1 stores 0 (the
// default), and 0 changes nothing. Both modes are checked before either is stored, so a refused
// call leaves the entry as it was.
bool SetFieldRelationModes(Handle fa, int16_t field, uint8_t oneMode, uint8_t manyMode)
{
    if (!HasRelation(fa, field) || oneMode > 3 || manyMode > 3)
        return false;
    RelationEntry* e = EntryOf(fa, field);
    if (e == nullptr)
        return false;
    if (oneMode != 0)
        e->oneOverride = uint8_t(oneMode - 1);
    if (manyMode != 0) {
        e->manyOverride = uint8_t(manyMode - 1);
        // Switching this relation on settles the target's answer as yes. Otherwise another field
        // may still relate to it automatically, so the answer goes back to unknown and is searched
        // for again.
        if (RelationEntry* target = EntryOf(ArrayOf(RelatedTable(fa, field)), RelatedField(fa, field)))
            target->targetCache = e->manyOverride == 2 ? 2 : 0;
    }
    return true;
}

bool GetFieldRelationOverrides(Handle fa, int16_t field, uint8_t& one, uint8_t& many)
{
    // Cleared first, so both outputs are defined even when the result is false.
    one = many = 0;
    if (!HasRelation(fa, field))
        return false;
    if (const RelationEntry* e = EntryOf(fa, field)) {
        one = e->oneOverride;
        many = e->manyOverride;
    }
    return true;
}

void SetAllRelationModes(Handle fa, uint8_t oneMode, uint8_t manyMode)
{
    // Fields without a relation refuse the call and are passed over. Subtables are not entered;
    // they need a call with their own field array.
    for (int16_t i = 1; i <= FieldArrayCount(fa); ++i)
        SetFieldRelationModes(fa, i, oneMode, manyMode);
}

void ResetSubtableCursors(Handle fa)
{
    for (int16_t i = FieldArrayCount(fa); i >= 1; --i) {
        if (FieldArrayType(fa, i) != kFieldSubtable)
            continue;
        if (RelationEntry* e = EntryOf(fa, i)) {
            // With the note gone, the next walk starts from the first subrecord again. The
            // counters move on even when nothing was noted.
            e->currentSubrecord = nullptr;
            e->counter1 += 1;
            e->counter2 += 1;
        }
        if (Handle sub = FieldArraySubtable(fa, i))
            ResetSubtableCursors(sub);
    }
}

int32_t FindRelatedRecord(const KeyValue& key, int16_t field, int16_t table)
{
    Handle fa = ArrayOf(table);
    if (fa == nullptr || field < 1 || field > FieldArrayCount(fa))
        return -1;
    // A subtable as the target: its target field's keys carry the parent's number.
    if (FieldArrayType(fa, field) == kFieldSubtable) {
        Handle sub = FieldArraySubtable(fa, field);
        // From here field and fa both mean the subtable's, so the type and index checks below
        // apply to the target field inside it.
        field = SubtableTargetField(sub, key.type);
        if (field == 0)
            return -1;
        fa = sub;
    }
    if (FieldArrayType(fa, field) != key.type)
        return -1;
    int16_t index = FieldIndexNumber(fa, field);
    if (index < 1 || !EnterIndexAccess(index))
        return -1;
    // The search gets its own copy, so the caller's key stays as it is.
    KeyValue k = key;
    int32_t found = FindIndexKey(k);
    LeaveIndexAccess();
    return found;
}

void LoadRelatedOneRecords(int16_t table, RelationContext& context)
{
    Handle fa = ArrayOf(table);
    if (fa == nullptr)
        return;
    // The starting table is marked too, so no relation further along can load another record over
    // it.
    MarkVisited(context.visited, table);
    LoadRelatedOneOf(fa, TableState(table).image, table, context, 0);
}

void LoadRelatedManyForField(RelationContext& context, Handle fa, int16_t manyTable, int16_t targetField,
                             int16_t field)
{
    int16_t oneTable = context.table;
    Handle oneArray = ArrayOf(oneTable);
    Handle one = TableState(oneTable).image;
    // Without a current one record there is nothing to relate to, so the many table is left with
    // no record and an empty selection.
    if (one == nullptr || TableState(oneTable).currentRecord == kRecordNone) {
        UnloadRecord(manyTable);
        SetSelectionSize(manyTable, 0);
        return;
    }
    int16_t index = FieldIndexNumber(fa, field);
    // A type mismatch or a missing index returns early and leaves the many table's selection
    // untouched.
    if (FieldArrayType(fa, field) != FieldArrayType(oneArray, targetField) || index < 1)
        return;
    KeyValue key;
    if (!FieldKeyValue(oneArray, one, targetField, key) || !EnterIndexAccess(index))
        return;
    QueryBounds bounds;
    bounds.low = key;
    bounds.high = key;
    QueryIndex(manyTable, bounds);
    LeaveIndexAccess();
    // After an error the results may be incomplete, so the old selection stays.
    if (CurrentEngineProcess().pendingError == 0) {
        std::vector<int32_t> selection = CurrentQuerySets().main.Records();
        // Numbers from the transaction set are listed with an offset: 5 becomes 18000005.
        for (int32_t n : CurrentQuerySets().transaction.Records())
            selection.push_back(n + 18000000);
        SetSelectionRecords(manyTable, selection);
    }
    FreeQuerySets();
    // The many table's current record need not belong to the new selection, so it is dropped.
    UnloadRecord(manyTable);
}

bool FindRelatedManyField(Handle fa, int16_t manyTable, int16_t targetField, RelationContext& context)
{
    for (int16_t i = 1; i <= FieldArrayCount(fa); ++i) {
        if (FieldArrayType(fa, i) == kFieldSubtable) {
            if (Handle sub = FieldArraySubtable(fa, i);
                sub != nullptr && FindRelatedManyField(sub, manyTable, targetField, context))
                return true;
            continue;
        }
        if (RelatedTable(fa, i) == context.table && RelatedField(fa, i) == targetField && IsAutoManyRelation(fa, i)) {
            // Set before the load, so it tells that a relation was found, not that records were.
            context.loaded = true;
            LoadRelatedManyForField(context, fa, manyTable, targetField, i);
            return true;
        }
    }
    return false;
}

void LoadRelatedManyRecords(int16_t table, RelationContext& context)
{
    Handle fa = ArrayOf(table);
    if (fa == nullptr)
        return;
    // FindRelatedManyField and LoadRelatedManyForField take the one table from the context, so it
    // must be set before they run.
    context.table = table;
    MarkVisited(context.visited, table);
    for (int16_t f = 1; f <= FieldArrayCount(fa); ++f) {
        if (FieldArrayType(fa, f) == kFieldSubtable || (context.filter != 0 && context.filter != f))
            continue;
        // Spares fields that no automatic relation targets the pass over the tables below.
        if (!IsRelationTarget(table, f))
            continue;
        for (int16_t t = 1; t <= int16_t(TableEntries().size()); ++t)
            if (!Visited(context.visited, t))
                FindRelatedManyField(ArrayOf(t), t, f, context);
    }
}

void StartRelations()
{
    // A caller's context is used directly, so marks made here are visible to the walk in progress.
    // Without one, the walk starts from the process's set.
    gEngineLater.LoadRelatedOneRecords = [](int16_t table, void* context) {
        if (context != nullptr) {
            LoadRelatedOneRecords(table, *static_cast<RelationContext*>(context));
            return;
        }
        RelationContext local = ProcessRelationContext();
        LoadRelatedOneRecords(table, local);
    };
    // Both arms of the conditional are lvalues of one type, so the caller's own context is passed
    // by reference and receives the changes to table, visited and loaded.
    gEngineLater.LoadRelatedManyRecords = [](int16_t table, void* context) {
        RelationContext local = ProcessRelationContext();
        LoadRelatedManyRecords(table, context != nullptr ? *static_cast<RelationContext*>(context) : local);
    };
    // An unknown table answers false before its field array is touched.
    gEngineSave.AutomaticRelation = [](int16_t table, int16_t field) {
        TableEntry* t = TableEntryOf(table);
        return t != nullptr && IsAutoOneRelation(t->fieldArray, field);
    };
}

bool FieldHasRelation(Handle fieldArray, int16_t field) { return HasRelation(fieldArray, field); }

int16_t RelationTargetSubfield(Handle subtable, uint8_t type) { return SubtableTargetField(subtable, type); }

Handle MatchRelatedSubrecord(int16_t related, int16_t field, const KeyValue& key)
{
    return MatchSubrecord(related, field, key);
}
