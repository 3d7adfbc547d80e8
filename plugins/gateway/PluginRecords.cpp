/*
 * Serves the record, selection, query and named-selection calls of plug-ins by translating between
 * a parameter block and the engine. A service reads its arguments from the block, changes the
 * current process's table state or selection, then writes its answer and usually the engine's
 * pending error back into the same block. Services that step through a selection share one path,
 * which sets the position, makes the record there current and then follows the relations asked
 * for. The one piece of state kept here is a count of saves per process and table. Registration
 * has to run before plug-ins can reach these services, and it also resets that count.
 */
#include "plugins/gateway/PluginRecords.h"

#include "app/ProcessLaunch.h"
#include "engine/database/CurrentSelections.h"
#include "engine/services/EngineServices.h"
#include "engine/database/NamedSelections.h"
#include "engine/database/NamedSets.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordLocks.h"
#include "engine/records/RecordSave.h"
#include "engine/records/Relations.h"
#include "engine/records/SelectionSort.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/QueryExecution.h"
#include "language/runtime/SelectionOperations.h"
#include "plugins/gateway/PluginApi.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace {

int16_t TableOf(const PluginParamBlock& block) { return block.GetInt16(kPbTable); }

// The error word is overwritten even when the engine has no error, so a success clears what an
// earlier step left there. For that reason it comes last in a service, after the calls whose
// failure the plug-in should learn about.
void TakeEngineError(PluginParamBlock& block) { block.SetInt16(kPbError, CurrentEngineProcess().pendingError); }

std::string NameAt(const PluginParamBlock& block, int32_t offset)
{
    // The byte at the offset is a Pascal length, and the characters follow it. A length of 250 is
    // cut to 247, the longest name read from the block; a length of 0 gives an empty string.
    const uint8_t n = std::min<uint8_t>(block.bytes[offset], 247);
    return std::string(reinterpret_cast<const char*>(block.bytes + offset + 1), n);
}

// The options of a move applied to the table's current record.
void FollowRelations(int16_t table, bool one, bool many)
{
    // After a move outside the selection no record is loaded and the relations have no source
    // values, so the options are ignored without an error. Selections loaded earlier in related
    // tables then stay as they are.
    const ProcessTableState& state = TableState(table);
    if (!state.loaded || state.image == nullptr)
        return;
    // The records this one points to are loaded before the selections that point to it. Each
    // direction gets a context of its own, so nothing the first load leaves in its context reaches
    // the second.
    if (one) {
        RelationContext context = ProcessRelationContext();
        LoadRelatedOneRecords(table, context);
    }
    if (many) {
        RelationContext context = ProcessRelationContext();
        LoadRelatedManyRecords(table, context);
    }
}

// The record at the position becomes current (none outside the selection), then the
// move options of the block.
void MoveTo(PluginParamBlock& block, int16_t table, int32_t position)
{
    // A table without a selection ends the move before the error word is written, so the block
    // keeps the error it came in with.
    TableSelection* sel = SelectionOf(table);
    if (sel == nullptr)
        return;
    // The position is stored even when it lies outside the selection, because the before and end
    // tests and the next step read it from there. With 5 records, position 5 is stored as 5 while
    // kRecordNone becomes the current record.
    sel->position = position;
    const int32_t record =
        position >= 0 && position < sel->count ? SelectedRecordNumber(position, table) : int32_t(kRecordNone);
    GotoRecordSelecting(record, table, false);
    // The relations are followed after the record has changed, since they start from the table's
    // current record. The error is taken after both, so a failure in a related table is reported
    // as well.
    FollowRelations(table, block.GetByte(kPbFlag1) != 0, block.GetByte(kPbFlag2) != 0);
    TakeEngineError(block);
}

std::map<std::pair<int16_t, int16_t>, int32_t>& SaveCounts()
{
    // The map is built on first use and lives as long as the program. The key pairs process and
    // table, so two processes saving in the same table count separately.
    static std::map<std::pair<int16_t, int16_t>, int32_t> counts;
    return counts;
}

void ServeCreateRecord(PluginParamBlock& block)
{
    const int16_t table = TableOf(block);
    // The new record takes the place of the current one and belongs to no position; the
    // selection's position is not touched here, unlike in MoveTo.
    GotoRecord(kRecordNew, table);
    FollowRelations(table, block.GetByte(kPbFlag1) != 0, block.GetByte(kPbFlag2) != 0);
    TakeEngineError(block);
}

void ServeSaveRecord(PluginParamBlock& block)
{
    const int16_t table = TableOf(block);
    const ProcessTableState& state = TableState(table);
    // With no record loaded there is nothing to save: the count stays as it is and the error word
    // is not written.
    if (!state.loaded || state.image == nullptr)
        return;
    SaveRecord(table, nullptr, false);
    // The index operator creates a missing entry as 0, so the first save of a process in a table
    // gives 1.
    ++SaveCounts()[{ CurrentProcessNumber(), table }];
    TakeEngineError(block);
}

void ServeNextRecord(PluginParamBlock& block)
{
    const int16_t table = TableOf(block);
    TableSelection* sel = SelectionOf(table);
    if (sel == nullptr)
        return;
    // The before-first marker is a large positive number and must become -1 before the step,
    // otherwise it would read as past the end. From the marker the step gives 0, the first record.
    int32_t position = sel->position == kApiBeforeFirst ? -1 : sel->position;
    // The position stops at the count, one past the last record. With 3 records, repeated calls
    // give 0, 1, 2, 3 and then stay at 3, where no record is current.
    if (position < sel->count)
        ++position;
    MoveTo(block, table, position);
}

void ServePreviousRecord(PluginParamBlock& block)
{
    const int16_t table = TableOf(block);
    TableSelection* sel = SelectionOf(table);
    if (sel == nullptr)
        return;
    // Kept as the system always did: from before the first record the position goes on
    // down, one below the marker, which reads as past the end.
    MoveTo(block, table, sel->position < 1 ? kApiBeforeFirst : sel->position - 1);
}

void ServeGotoSelectedRecord(PluginParamBlock& block)
{
    const int16_t table = TableOf(block);
    TableSelection* sel = SelectionOf(table);
    // Unlike next and previous, a jump refuses a position outside the selection and leaves the
    // current record alone. The before-first marker is refused too, as it is not below the count.
    const int32_t position = block.GetInt32(kPbRecord);
    if (sel == nullptr || position < 0 || position >= sel->count) {
        block.SetInt16(kPbError, kApiErrBadRecord);
        return;
    }
    MoveTo(block, table, position);
}

void ServeRecordsInSelection(PluginParamBlock& block)
{
    // A table without a selection answers 0, the same as an empty one.
    const TableSelection* sel = SelectionOf(TableOf(block));
    block.SetInt32(kPbArg1, sel ? sel->count : 0);
}

void ServeDeleteSelection(PluginParamBlock& block)
{
    const int16_t table = TableOf(block);
    // The position is reset after the deletion, because the old one may lie beyond the records
    // that are left. The selection is looked up again for this and may be null.
    DeleteSelection(table);
    if (TableSelection* sel = SelectionOf(table))
        sel->position = 0;
    TakeEngineError(block);
}

// An empty selection also gets position 0, which equals its count, so no record becomes current.
void ServeFirstRecord(PluginParamBlock& block) { MoveTo(block, TableOf(block), 0); }

int16_t CriteriaCount(const PluginParamBlock& block)
{
    // At most kApiMaxCriteria entries are read whatever the block says: a count of 25 is taken as
    // 20. A negative count passes through, so callers have to cope with it; the sort returns at
    // once and the query's loop does not run.
    return std::min<int16_t>(block.GetInt16(kPbCriteriaCount), kApiMaxCriteria);
}

const uint8_t* Criterion(const PluginParamBlock& block, int16_t i)
{
    // Entries are packed 50 bytes apart, so the fields of an entry need not be aligned for their
    // type. Callers copy them out with memcpy instead of casting the pointer.
    return block.bytes + kPbCriteria + kApiCriterionSize * i;
}

void ServeOrderBy(PluginParamBlock& block)
{
    const int16_t table = TableOf(block);
    const int16_t count = CriteriaCount(block);
    if (count < 0)
        return;
    // The formulas of an earlier sort are no longer the table's criteria.
    TableSortFormulas(table).clear();
    // The criteria are written into the table's own list because SortSelection is given just the
    // table number. Whatever an earlier sort left is dropped first, or it would sort ahead of the
    // new criteria.
    std::vector<SortCriterion>& criteria = TableSortCriteria(table);
    criteria.clear();
    for (int16_t i = 0; i < count; ++i) {
        const uint8_t* c = Criterion(block, i);
        SortCriterion s;
        std::memcpy(&s.field, c + 2, 2);
        std::memcpy(&s.table, c + 4, 2);
        // Only 5 sorts descending; any other byte, 0 included, sorts ascending.
        s.ascending = c[6] == 5 ? 0 : 1;
        s.isField = 1;
        // Table 0 in a criterion means the sorted table itself, so its own number is turned into
        // 0. Fields of other tables keep their number.
        if (s.table == table)
            s.table = 0;
        criteria.push_back(s);
    }
    // No criterion sorts by nothing: the engine would ask the user for criteria.
    if (!criteria.empty())
        SortSelection(table, false);
    // The criteria belong to this call alone and are removed again, so a later sort of the table
    // does not pick them up.
    criteria.clear();
    TakeEngineError(block);
}

// The criterion's value read as the field's type; false for a type a query cannot
// compare.
bool CriterionValue(const uint8_t* c, uint8_t type, LanguageValueRecord& out)
{
    // The value starts 8 bytes into the 50-byte entry, which leaves 42 bytes for it. The field's
    // declared type, not anything in the entry, decides how those bytes are read.
    const uint8_t* v = c + 8;
    switch (type) {
    case kFieldAlpha:
    case kFieldTextValue: {
        uint8_t text[256] = {};
        // One of the 42 bytes is the length, so a text value has at most 41 characters. A length
        // byte of 60 is cut to 41, which keeps the copy from running into the next criterion.
        text[0] = std::min<uint8_t>(v[0], 41); // the value area holds 42 bytes
        std::memcpy(text + 1, v + 1, text[0]);
        out = MakeAlpha(text);
        return true;
    }
    case kFieldRealValue: {
        double d;
        std::memcpy(&d, v, 8);
        out = MakeReal(d);
        return true;
    }
    case kFieldInteger64: {
        int64_t n;
        std::memcpy(&n, v, 8);
        out = MakeLong8(n);
        return true;
    }
    case kFieldDateValue: {
        // The three words are passed on in the order in which they stand in the block: day, month,
        // year.
        int16_t d[3];
        std::memcpy(d, v, 6);
        out = MakeDate(d[0], d[1], d[2]);
        return true;
    }
    case kFieldBooleanValue:
        out = MakeBoolean(v[0] != 0);
        return true;
    case kFieldIntegerValue: {
        int16_t n;
        std::memcpy(&n, v, 2);
        out = MakeInteger(n);
        return true;
    }
    case kFieldLongValue:
    case kFieldTimeValue: {
        int32_t n;
        std::memcpy(&n, v, 4);
        // Long and time share the 32-bit form and differ just in the kind of value made, which has
        // to match the field it is compared with.
        out = type == kFieldTimeValue ? MakeTime(n) : MakeLong(n);
        return true;
    }
    default:
        return false;
    }
}

void ServeQuery(PluginParamBlock& block)
{
    const int16_t table = TableOf(block);
    const int16_t count = CriteriaCount(block);
    // The whole set is built and checked before anything runs. A bad table, field or type in the
    // third criterion therefore returns with no query made and the selection unchanged.
    QueryLineSet set;
    for (int16_t i = 0; i < count; ++i) {
        const uint8_t* c = Criterion(block, i);
        QueryLine line;
        int16_t lineTable = 0;
        std::memcpy(&line.field, c + 2, 2);
        std::memcpy(&lineTable, c + 4, 2);
        // A criterion may leave its table as 0 to mean the table being queried. The real number is
        // put in first, because the table, field and type checks need it.
        if (lineTable == 0)
            lineTable = table;
        if (TableEntryOf(lineTable) == nullptr) {
            block.SetInt16(kPbError, kApiErrBadTable);
            return;
        }
        // This check comes before DeclaredFieldType is asked, so the type is looked up just for a
        // field that exists.
        if (FieldDescriptorAt(TableEntryOf(lineTable)->fieldArray, line.field) == nullptr) {
            block.SetInt16(kPbError, kApiErrBadField);
            return;
        }
        // The engine's line uses 0 for the queried table, the reverse of the step above; only a
        // related table keeps its number.
        line.table = lineTable == table ? int16_t(0) : lineTable;
        // The first line has nothing to join to, so its conjunction byte is ignored. On later
        // lines a value outside the range from kQueryAnd to kQueryExcept is pulled to the nearer
        // end, so a 0 there becomes an and.
        line.connector = i == 0 ? uint8_t(kQueryFirst) : std::clamp<uint8_t>(c[0], kQueryAnd, kQueryExcept);
        // An unknown comparison is not an error either: a byte above kQueryNotContains is taken as
        // that comparison, and one below kQueryEqual as equality.
        line.comparison = std::clamp<uint8_t>(c[6], kQueryEqual, kQueryNotContains);
        LanguageValueRecord value;
        if (!CriterionValue(c, DeclaredFieldType(lineTable, line.field), value)) {
            block.SetInt16(kPbError, kApiErrBadField);
            return;
        }
        SetQueryLineValue(line, value);
        ClearValue(value);
        set.lines.push_back(line);
    }
    // The set keeps one path entry per line at the same index, so the two lists must have equal
    // length before the query runs. The added entries are default ones.
    set.paths.resize(set.lines.size());
    ExecuteQuery(table, set, QueryOptions {});
    TakeEngineError(block);
}

void ServeBeforeSelection(PluginParamBlock& block)
{
    const TableSelection* sel = SelectionOf(TableOf(block));
    // A missing or empty selection counts as standing before the first record, whatever its
    // position, so a backward loop ends at once.
    block.SetInt32(kPbArg1, sel == nullptr || sel->count == 0 || sel->position == kApiBeforeFirst ? 1 : 0);
}

void ServeEndSelection(PluginParamBlock& block)
{
    const TableSelection* sel = SelectionOf(TableOf(block));
    // The marker is excluded explicitly because 17,000,000 is also at or above any usual count.
    // With 5 records, position 5 answers 1, position 4 answers 0 and the marker answers 0. An
    // empty selection at position 0 answers 1 here and in the before test.
    block.SetInt32(kPbArg1, sel != nullptr && sel->position >= sel->count && sel->position != kApiBeforeFirst ? 1 : 0);
}

// 26: the stored form of the current record, as the data file holds it.
void ServeGetRecordImage(PluginParamBlock& block)
{
    // The handle is cleared first, so each way out before the end leaves 0 there and not the
    // caller's old value.
    block.SetInt32(kPbHandle, 0);
    const int16_t table = TableOf(block);
    const ProcessTableState& state = TableState(table);
    if (!state.loaded || state.image == nullptr)
        return;
    Handle fields = TableEntryOf(table)->fieldArray;
    // The size is computed first so that the stream can be prepared for the record before it is
    // encoded. The encoding is skipped when the preparation failed.
    OSErr err = PrepareRecordStream(ComputeRecordSize(fields, state.image, table, 0));
    if (err == noErr)
        err = EncodeRecord(fields, state.image, table, false, -1);
    RecordStream& stream = CurrentEngineProcess().stream;
    // The stream begins with a cache header that is not part of the stored form. If writing ended
    // 120 bytes after the header, the plug-in gets a handle of exactly 120 bytes.
    const int32_t length = stream.write - kCachedRecordHeader;
    Handle out = err == noErr && length >= 0 ? TbHandleNew(length) : nullptr;
    if (out != nullptr && length > 0)
        std::memcpy(*out, *stream.data + kCachedRecordHeader, size_t(length));
    // The stream belongs to the process and is released on success and failure alike. This must
    // follow the copy above, which still reads from it.
    ReleaseRecordStream();
    if (out == nullptr) {
        // A full memory is reported as kApiErrNoMemory, and so is a handle that could not be made
        // after a good encoding. Other encoding errors go through unchanged.
        block.SetInt16(kPbError, err != noErr && err != memFullErr ? int16_t(err) : int16_t(kApiErrNoMemory));
        return;
    }
    // The plug-in receives the handle in its 32-bit form; nothing here keeps or disposes it
    // afterwards.
    block.SetInt32(kPbHandle, int32_t(TbHandleTo32(out)));
}

void MarkEveryFieldChanged(Handle image)
{
    // The two flag areas are of equal size, so the distance between their starts serves as the
    // length of both. A new layout of the image has to keep them adjacent and equal.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(*image);
    std::memset(bytes + kImChanged, 0xFF, kImChanged2 - kImChanged);
    std::memset(bytes + kImChanged2, 0xFF, kImChanged2 - kImChanged);
}

// 27: the current record's data replaced by a stored form; a damaged one changes
// nothing.
void ServeSetRecordImage(PluginParamBlock& block)
{
    if (block.Get<uint32_t>(kPbHandle) == 0)
        return;
    Handle source = ApiHandleArgument(block, kPbHandle);
    if (source == nullptr)
        return;
    const int16_t table = TableOf(block);
    Handle fields = TableEntryOf(table)->fieldArray;
    // The data is decoded into an image of its own while the record is still untouched. The stream
    // can be released before the result is examined, since the decoded image is separate from it.
    OSErr err = LoadRecordStream(*source, TbHandleGetSize(source), 0);
    Handle image = nullptr;
    if (err == noErr)
        err = DecodeRecord(fields, &image, -1, table, 0);
    ReleaseRecordStream();
    if (err != noErr || image == nullptr) {
        // A decoding that fails may still have made an image, which has to be disposed here
        // because no record owns it yet.
        if (image != nullptr)
            DisposeRecordBuffer(image);
        block.SetInt16(kPbError, err != noErr ? int16_t(err) : int16_t(kApiErrNoMemory));
        return;
    }
    ProcessTableState* state = &TableState(table);
    // Without a current record the data goes into a new one. The state is fetched and tested again
    // after GotoRecord, and if there is still no record the decoded image is disposed and the
    // engine's error returned.
    if (!state->loaded || state->image == nullptr) {
        GotoRecord(kRecordNew, table);
        state = &TableState(table);
        if (!state->loaded || state->image == nullptr) {
            DisposeRecordBuffer(image);
            TakeEngineError(block);
            return;
        }
    }
    // The copy of the values as last saved stays with the record: the save moves the
    // index keys from it.
    uint8_t* old = reinterpret_cast<uint8_t*>(*state->image);
    uint8_t* fresh = reinterpret_cast<uint8_t*>(*image);
    // The two 4-byte values are exchanged, not copied one way, so each image ends up with one of
    // them. The old image is then disposed with the fresh one's value, and the value the record
    // needs stays in use.
    uint32_t savedOld, savedFresh;
    std::memcpy(&savedOld, old + kImSaved, 4);
    std::memcpy(&savedFresh, fresh + kImSaved, 4);
    std::memcpy(fresh + kImSaved, &savedOld, 4);
    std::memcpy(old + kImSaved, &savedFresh, 4);
    DisposeRecordBuffer(state->image);
    state->image = image;
    // The whole content was replaced without a field-by-field assignment, so no field has been
    // flagged yet. Together with the modified mark this makes the next save treat all of them as
    // changed.
    MarkEveryFieldChanged(image);
    state->modified = 1;
    TakeEngineError(block);
}

void ServeCopyNamedSelection(PluginParamBlock& block)
{
    CopyNamedSelection(NameAt(block, kPbText), TableOf(block));
    TakeEngineError(block);
}

void ServeUseNamedSelection(PluginParamBlock& block)
{
    // The table comes from the named selection, not from the word at 0, which is why this service
    // is registered without the table check.
    const int16_t table = UseNamedSelection(NameAt(block, kPbText));
    if (table < 1) {
        TakeEngineError(block);
        // A result below 1 without an engine error still has to be seen as a failure, so the
        // specific code is filled in only when the engine supplied none.
        if (block.GetError() == 0)
            block.SetInt16(kPbError, kNoSuchNamedSelection);
        return;
    }
    const TableSelection* sel = SelectionOf(table);
    // The selection brings its own position; moving to it loads that record and applies the
    // block's relation options.
    MoveTo(block, table, sel ? sel->position : 0);
}

void ServeIsRecordLocked(PluginParamBlock& block)
{
    const int16_t table = TableOf(block);
    const ProcessTableState& state = TableState(table);
    // Either flag makes the record locked: its own read-only state or that of the whole table.
    // With no record loaded the answer is 0, even in a read-only table.
    const bool locked = state.loaded && state.image != nullptr && (state.readOnly != 0 || state.tableReadOnly != 0);
    block.SetInt32(kPbArg1, locked ? 1 : 0);
}

void ServeSetReadOnlyState(PluginParamBlock& block)
{
    // Exactly 1 turns the state on and any other value turns it off.
    TableState(TableOf(block)).tableReadOnly = block.GetInt32(kPbArg1) == 1 ? 1 : 0;
}

void ServeLoadRecord(PluginParamBlock& block)
{
    const int16_t table = TableOf(block);
    const TableSelection* sel = SelectionOf(table);
    // Before the first record or past the end there is no record to load, so the call does nothing
    // and leaves the error word alone.
    if (sel == nullptr || sel->position < 0 || sel->position >= sel->count)
        return;
    // GotoRecord is used here and not MoveTo: the position stays, and bytes 8 and 9 of the block
    // are not looked at.
    GotoRecord(SelectedRecordNumber(sel->position, table), table);
    TakeEngineError(block);
}

void ServeFollowOne(PluginParamBlock& block)
{
    FollowRelations(TableOf(block), true, false);
    TakeEngineError(block);
}

void ServeFollowMany(PluginParamBlock& block)
{
    FollowRelations(TableOf(block), false, true);
    TakeEngineError(block);
}

void ServeSelectedRecordPosition(PluginParamBlock& block)
{
    const TableSelection* sel = SelectionOf(TableOf(block));
    // The position is passed on raw, so the caller can see the before-first marker or a value
    // equal to the count.
    block.SetInt32(kPbArg1, sel ? sel->position : 0);
}

void ServeRecordNumber(PluginParamBlock& block) { block.SetInt32(kPbRecord, TableState(TableOf(block)).currentRecord); }

void ServeAddToSet(PluginParamBlock& block)
{
    const int16_t table = TableOf(block);
    const std::string name = NameAt(block, kPbText);
    const ProcessTableState& state = TableState(table);
    // No current record, an unknown set, or a set of another table ends the call silently, with
    // the error word as it was.
    if (state.currentRecord == kRecordNone || FindSet(name) == nullptr || SetTable(name) != table)
        return;
    const int16_t err = AddToSet(name, table);
    block.SetInt16(kPbError, err);
}

void ServeCutNamedSelection(PluginParamBlock& block)
{
    CutNamedSelection(NameAt(block, kPbText), TableOf(block));
    TakeEngineError(block);
}

void ServeClearNamedSelection(PluginParamBlock& block) { ClearNamedSelection(NameAt(block, kPbText)); }

void ServeGotoRecord(PluginParamBlock& block)
{
    const int16_t table = TableOf(block);
    const int32_t record = block.GetInt32(kPbRecord);
    // Record numbers start at 0, so a table with 100 slots accepts 0 to 99. A slot may hold a
    // deleted record, which shows only after the load below.
    if (record < 0 || record >= gEngineDataFile.RecordSlotCount(table)) {
        block.SetInt16(kPbError, kApiErrBadRecord);
        return;
    }
    // A deleted record leaves the selection as it was.
    const std::vector<int32_t> before = SelectionRecords(table);
    const TableSelection* sel = SelectionOf(table);
    const int32_t position = sel ? sel->position : 0;
    // The selection's records and position were saved beforehand because this call can replace
    // them. They are needed again if the record proves to be deleted.
    GotoRecordSelecting(record, table, true);
    if (TableState(table).deleted) {
        // The deleted record is unloaded before the old selection is put back. The position is
        // restored last and no record is loaded for it, so the table has its old selection but no
        // current record.
        UnloadRecord(table);
        SetSelectionRecords(table, before);
        if (TableSelection* s = SelectionOf(table))
            s->position = position;
        TakeEngineError(block);
        return;
    }
    if (TableSelection* s = SelectionOf(table))
        s->position = 0;
    TakeEngineError(block);
}

void ServeCheckTable(PluginParamBlock& block)
{
    const int16_t table = TableOf(block);
    // A table number of -1 is accepted here, which is why the service runs its own check. A valid
    // number leaves the error word untouched.
    if (table != -1 && TableEntryOf(table) == nullptr)
        block.SetInt16(kPbError, kApiErrBadTable);
}

}  // namespace

int32_t ApiSaveCount(int16_t table)
{
    // The search does not add an entry, so asking about a table never saved by this process
    // answers 0 and leaves the map unchanged.
    const auto it = SaveCounts().find({ CurrentProcessNumber(), table });
    return it == SaveCounts().end() ? 0 : it->second;
}

void RegisterPluginRecordServices()
{
    SaveCounts().clear();
    // These services use the table number at 0 without testing it; reading a record image, for
    // example, dereferences the table's entry directly. A new service that does so belongs in this
    // list, which is registered with the flag set.
    const std::pair<int16_t, ApiService> tabled[] = {
        { kApiCreateRecord, ServeCreateRecord },
        { kApiSaveRecord, ServeSaveRecord },
        { kApiNextRecord, ServeNextRecord },
        { kApiPreviousRecord, ServePreviousRecord },
        { kApiGotoSelectedRecord, ServeGotoSelectedRecord },
        { kApiRecordsInSelection, ServeRecordsInSelection },
        { kApiDeleteSelection, ServeDeleteSelection },
        { kApiFirstRecord, ServeFirstRecord },
        { kApiOrderBy, ServeOrderBy },
        { kApiQuery, ServeQuery },
        { kApiBeforeSelection, ServeBeforeSelection },
        { kApiEndSelection, ServeEndSelection },
        { kApiGetRecordImage, ServeGetRecordImage },
        { kApiSetRecordImage, ServeSetRecordImage },
        { kApiCopyNamedSelection, ServeCopyNamedSelection },
        { kApiIsRecordLocked, ServeIsRecordLocked },
        { kApiSetReadOnlyState, ServeSetReadOnlyState },
        { kApiLoadRecord, ServeLoadRecord },
        { kApiFollowRelationsOne, ServeFollowOne },
        { kApiFollowRelationsMany, ServeFollowMany },
        { kApiSelectedRecordPosition, ServeSelectedRecordPosition },
        { kApiRecordNumber, ServeRecordNumber },
        { kApiAddToSet, ServeAddToSet },
        { kApiCutNamedSelection, ServeCutNamedSelection },
        { kApiGotoRecord, ServeGotoRecord },
    };
    for (const auto& [selector, service] : tabled)
        RegisterApiService(selector, service, true);
    // These name no table, or check their own.
    RegisterApiService(kApiUseNamedSelection, ServeUseNamedSelection);
    RegisterApiService(kApiClearNamedSelection, ServeClearNamedSelection);
    RegisterApiService(kApiCheckTable, ServeCheckTable);
}
