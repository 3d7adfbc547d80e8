/*
 * Gives lists one way to walk and edit records, over either a table's selection or the chain of
 * subrecords in a field. A table context keeps no record itself: it works on the table's shared
 * TableSelection and ProcessTableState, and adding there saves at once. A subtable context stores
 * only a path of field numbers and follows it from the table's loaded image on each call, so its
 * edits stay in that image and flag the table's record as modified. Change counters rise with
 * edits and moves. The savers at the end swap a table's current record out of the shared state and
 * back.
 */
#include "language/runtime/TableContexts.h"

#include "app/ProcessLaunch.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/NamedSets.h"
#include "engine/database/RecordBitmaps.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordDelete.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordLocks.h"
#include "engine/records/RecordNumbers.h"
#include "engine/records/Relations.h"
#include "app/ProcessTable.h"
#include "engine/records/RecordSave.h"
#include "engine/records/Transactions.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/services/DatabaseOpenServices.h"
#include "engine/services/EngineServices.h"
#include "framework/memory/LastError.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/StructureHelpers.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/RuntimeErrors.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int16_t kDeletionAlerts = 154;
constexpr int16_t kSomeNotDeletedItem = 1;
constexpr int16_t kLockedItem = 2;
constexpr int16_t kAddAlerts = 160;
constexpr int16_t kNoAddRightItem = 5;
constexpr int16_t kNoDeleteRightKind = 65;

void Alert(int16_t list, int16_t item)
{
    Str255 text = { 0 };
    GetIndexedString(text, list, item);
    AlertDialog(text);
}

// Table numbers start at 1, so the entry at index 0 answers 1 and 0 is free to mean that the
// definition is no table's own field array.
int16_t TableNumberOf(Handle definition)
{
    const auto& tables = TableEntries();
    for (size_t i = 0; i < tables.size(); ++i)
        if (tables[i].fieldArray == definition)
            return int16_t(i + 1);
    return 0;
}

// The path of subtable fields from `from` down to `target`; false when it is not there.
bool FindPath(Handle from, Handle target, int16_t* path, int16_t* depth, int16_t limit)
{
    // Testing the depth before any push keeps the write to `path` within `limit` entries and also
    // ends the descent if definitions lead back to one another.
    if (from == nullptr || *depth >= limit)
        return false;
    for (int16_t f = 1; f <= FieldArrayCount(from); ++f) {
        Handle inner = FieldArraySubtable(from, f);
        if (inner == nullptr || inner == from)
            continue;
        path[(*depth)++] = f;
        if (inner == target || FindPath(inner, target, path, depth, limit))
            return true;
        --*depth;
    }
    return false;
}

// Record 13 is looked up in byte 1, bit 5, counting from the lowest bit. A negative record, a
// record past the end of the storage and absent storage all answer false, since the size is then 0
// or too small.
bool InBitmap(const TableSelection& s, int32_t record)
{
    int32_t size = s.storage && *s.storage ? GetCacheHandleSize(s.storage) : 0;
    return record >= 0 && record / 8 < size && (reinterpret_cast<uint8_t*>(*s.storage)[record / 8] >> (record % 8) & 1);
}

// Removes position n from the table's selection, keeping its form.
void RemovePosition(int16_t table, int32_t n)
{
    TableSelection* s = SelectionOf(table);
    if (s == nullptr || n < 0 || n >= s->count)
        return;
    if (s->bitmap) {
        int32_t record = SelectedRecordNumber(n, table);
        // The count falls only when the bit was really set, so it stays in step with the bitmap.
        // `leadingRun` is derived from the bits and has to be computed again after one is cleared.
        if (InBitmap(*s, record)) {
            reinterpret_cast<uint8_t*>(*s->storage)[record / 8] &= uint8_t(~(1u << (record % 8)));
            --s->count;
            s->leadingRun = LeadingRun(reinterpret_cast<uint8_t*>(*s->storage), GetCacheHandleSize(s->storage));
        }
        ++s->changeCounter;
        return;
    }
    // Later entries move down one place before the list is cut: removing position 0 from 7, 9, 12
    // gives 9, 12, 12 and then 9, 12. Shrinking first would lose the last entry.
    for (int32_t i = n; i + 1 < s->count; ++i)
        SetSelectedRecordNumber(i, table, SelectedRecordNumber(i + 1, table));
    // The position is kept across the resize and written back unchanged, even when it now equals
    // the new count; CurrentPosition then reads it as none.
    int32_t position = s->position;
    SetSelectionSize(table, s->count - 1);
    s->position = position;
}

} // namespace

void FillAutomaticRelationFields(int16_t table)
{
    const TableEntry* entry = TableEntryOf(table);
    ProcessTableState& st = TableState(table);
    if (entry == nullptr || entry->fieldArray == nullptr || !st.loaded || st.image == nullptr)
        return;
    Handle fa = entry->fieldArray;
    for (int16_t f = 1; f <= FieldArrayCount(fa); ++f) {
        const uint8_t* d = FieldDescriptorAt(fa, f);
        if (d == nullptr || d[kFdType] == kFieldSubtable)
            continue;
        int16_t relatedTable, relatedField, flagWord;
        std::memcpy(&relatedTable, d + kFdRelatedTable, 2);
        std::memcpy(&relatedField, d + kFdRelatedField, 2);
        std::memcpy(&flagWord, d + kFdNoRelatedSave, 2);
        // The value is set without conversion, so both fields must have the same type. A relation
        // back to the same table is skipped, because source and target would be the same record
        // image.
        if (relatedTable <= 0 || relatedField <= 0 || flagWord != 0 || !IsAutoOneRelation(fa, f) ||
            relatedTable == table || DeclaredFieldType(relatedTable, relatedField) != d[kFdType])
            continue;
        ProcessTableState& related = TableState(relatedTable);
        // Without a loaded record in the related table the field keeps the value it has; it is not
        // emptied.
        if (!related.loaded || related.image == nullptr)
            continue;
        FieldValue v;
        ConvertFieldValue(relatedTable, related.image, relatedField, v);
        SetRecordFieldValue(table, st.image, f, v);
        // The field is marked changed on each copy, even if the value was already equal.
        MarkFieldChanged(st.image, f);
    }
}

// The answer for a context that has no parent. Either argument may be null, and those given are
// cleared, so a caller does not read an old value after false.
bool VDBTableContext::GetParentLink(Handle* parentDefinition, int16_t* field)
{
    if (parentDefinition)
        *parentDefinition = nullptr;
    if (field)
        *field = 0;
    return false;
}

// ---- Table contexts

int32_t VDBTableContext_Table::RecordCount()
{
    TableSelection* s = SelectionOf(fTable);
    return s ? s->count : 0;
}

uint32_t VDBTableContext_Table::ChangeCount()
{
    TableSelection* s = SelectionOf(fTable);
    return s ? s->changeCounter : 0;
}

Handle VDBTableContext_Table::CurrentRecordBuffer()
{
    ProcessTableState& st = TableState(fTable);
    return st.loaded ? st.image : nullptr;
}

int32_t VDBTableContext_Table::CurrentPosition()
{
    TableSelection* s = SelectionOf(fTable);
    // The stored position can outlive a shrinking selection. With position 4 and count 4 this
    // answers -1, and the stored value is left as it is.
    return s && s->position >= 0 && s->position < s->count ? s->position : -1;
}

// Moves the position without loading a record: the old record is unloaded and the new one waits
// for LoadRecordAt. An `n` outside the selection leaves no position.
void VDBTableContext_Table::SetCurrentPosition(int32_t n)
{
    if (n == CurrentPosition())
        return;
    TableSelection* s = SelectionOf(fTable);
    if (s == nullptr)
        return;
    UnloadRecord(fTable);
    s->position = -1;
    // The new position is taken only if the unload really left the table without a current record;
    // otherwise the position would point to one record while another is still held.
    if (TableState(fTable).currentRecord == kRecordNone && n >= 0 && n < s->count)
        s->position = n;
}

bool VDBTableContext_Table::LoadRecordAt(int32_t n, int16_t mode, int16_t option)
{
    TableSelection* s = SelectionOf(fTable);
    if (s == nullptr || n < 0 || n >= s->count)
        return false;
    // Being at the position is not enough, since SetCurrentPosition leaves it without a buffer.
    // Only a position with a loaded image skips the load.
    if (n == s->position && CurrentRecordBuffer() != nullptr)
        return true;
    // The load mode brings the related one-records along, the option the related
    // many-records.
    GotoRecord(SelectedRecordNumber(n, fTable), fTable, mode != 0, option != 0);
    // Written after GotoRecord and whether or not the load worked, so a false result can still
    // leave the context standing at `n`.
    s->position = n;
    return CurrentRecordBuffer() != nullptr;
}

bool VDBTableContext_Table::UnloadCurrentRecord(bool keepPosition)
{
    UnloadRecord(fTable);
    if (!keepPosition)
        if (TableSelection* s = SelectionOf(fTable))
            s->position = -1;
    return true;
}

bool VDBTableContext_Table::DeleteRecordAt(int32_t n, bool emptySelection)
{
    TableSelection* s = SelectionOf(fTable);
    if (s == nullptr || n < 0 || n >= s->count)
        return false;
    int32_t record = SelectedRecordNumber(n, fTable);
    EngineProcess& ep = CurrentEngineProcess();
    // Both error places are cleared before the delete, so that a kDeleteLocked found afterwards
    // belongs to this record and not to an earlier operation.
    ep.pendingError = 0;
    SetLastError(noErr);
    bool ok = DeleteRecord(fTable, record, false, true);
    if (!ok) {
        // A lock held by another process also brings the locked alert, even if no error code was
        // set. A failure for other reasons shows no alert here and is told only by the result.
        int16_t locker = RecordLocker(fTable, record);
        if (ep.pendingError == kDeleteLocked || LastError() == kDeleteLocked ||
            (locker > 0 && locker != CurrentProcessNumber()))
            Alert(kDeletionAlerts, kLockedItem);
    }
    if (ok) {
        if (emptySelection)
            SetSelectionSize(fTable, 0);
        else
            RemovePosition(fTable, n);
    }
    SetLastError(noErr);
    return ok;
}

bool VDBTableContext_Table::AddNewRecord()
{
    if (!gEngineLater.UserInGroup(TablePropertiesOf(fTable).add)) {
        Alert(kAddAlerts, kNoAddRightItem);
        return false;
    }
    TableSelection* s = SelectionOf(fTable);
    if (s == nullptr)
        return false;
    s->newRecordMarks[0] = 1;
    GotoRecord(kRecordNew, fTable);
    if (Handle buffer = CurrentRecordBuffer())
        MarkFieldChanged(buffer, 0);
    // Relation fields are filled between creating the record and saving it, so that the copied
    // values are part of what is saved.
    FillAutomaticRelationFields(fTable);
    SaveRecord(fTable, nullptr, false);
    // Success is read from the table state: a save that worked has replaced kRecordNew with a
    // record number of 0 or more. Otherwise the unsaved record is unloaded and the selection is
    // not extended.
    bool ok = TableState(fTable).currentRecord != kRecordNew && TableState(fTable).currentRecord >= 0;
    if (!ok) {
        UnloadRecord(fTable);
    } else {
        AppendRecordToSelection(this, TableState(fTable).currentRecord);
        s->position = s->count - 1;
    }
    s->newRecordMarks[1] = 1;
    return ok;
}

bool VDBTableContext_Table::HasPrevious()
{
    int32_t p = CurrentPosition();
    return p != -1 && p > 0;
}

bool VDBTableContext_Table::HasNext()
{
    int32_t p = CurrentPosition();
    return p != -1 && p + 1 < RecordCount();
}

// ---- Subtable contexts

VDBTableContext_SubTable::VDBTableContext_SubTable(Handle definition, int16_t topTable)
    : VDBTableContext(definition, topTable)
{
    const TableEntry* entry = TableEntryOf(topTable);
    // With the path 3, 2 the field is 2 and the parent is the subtable of field 3; with a path of
    // one entry the loop does not run and the parent is the table's own definition. If no path is
    // found the depth stays 0, ParentBuffer answers null and the context acts as empty.
    if (entry != nullptr && FindPath(entry->fieldArray, definition, fPath, &fDepth, 8) && fDepth > 0) {
        fField = fPath[fDepth - 1];
        Handle parent = entry->fieldArray;
        for (int16_t i = 0; i + 1 < fDepth; ++i)
            parent = FieldArraySubtable(parent, fPath[i]);
        fParentDefinition = parent;
    }
}

// Starts at the table's image and goes down through the current subrecord of each level except the
// last. It is worked out afresh on each call, so a change of the current record higher up takes
// effect at once; a level without a current subrecord ends the walk with null.
Handle VDBTableContext_SubTable::ParentBuffer()
{
    if (fDepth == 0)
        return nullptr;
    ProcessTableState& st = TableState(fTopTable);
    Handle buffer = st.loaded ? st.image : nullptr;
    for (int16_t i = 0; buffer != nullptr && i + 1 < fDepth; ++i)
        buffer = GetCurrentSubrecord(buffer, fPath[i]);
    return buffer;
}

// Follows the chain from its head, so the cost grows with `n`. Position 0 is the head; a negative
// `n` or one past the end gives null.
Handle VDBTableContext_SubTable::Nth(int32_t n)
{
    Handle parent = ParentBuffer();
    if (parent == nullptr || n < 0)
        return nullptr;
    Handle h = GetSubtableFieldHandle(parent, fField);
    for (int32_t i = 0; h != nullptr && i < n; ++i)
        h = NextSubrecord(h);
    return h;
}

// Null means no current subrecord. `fCurrentChanges` rises only when the current one differs from
// the one asked for, so repeating a call does not look like a move.
void VDBTableContext_SubTable::MakeCurrent(Handle subrecord)
{
    Handle parent = ParentBuffer();
    if (parent == nullptr || GetCurrentSubrecord(parent, fField) == subrecord)
        return;
    SetCurrentSubrecord(parent, fField, subrecord);
    ++fCurrentChanges;
}

int32_t VDBTableContext_SubTable::RecordCount()
{
    Handle parent = ParentBuffer();
    int32_t n = 0;
    for (Handle h = parent ? GetSubtableFieldHandle(parent, fField) : nullptr; h != nullptr; h = NextSubrecord(h))
        ++n;
    return n;
}

Handle VDBTableContext_SubTable::CurrentRecordBuffer()
{
    Handle parent = ParentBuffer();
    return parent ? GetCurrentSubrecord(parent, fField) : nullptr;
}

int32_t VDBTableContext_SubTable::CurrentPosition()
{
    Handle current = CurrentRecordBuffer();
    if (current == nullptr)
        return -1;
    int32_t i = 0;
    for (Handle h = GetSubtableFieldHandle(ParentBuffer(), fField); h != nullptr; h = NextSubrecord(h), ++i)
        if (h == current)
            return i;
    // Reached when the current subrecord is an image outside the chain, as SetCurrentBuffer
    // allows: there is a current buffer but no position.
    return -1;
}

void VDBTableContext_SubTable::SetCurrentPosition(int32_t n)
{
    if (n == CurrentPosition())
        return;
    // The current subrecord is dropped before the new one is set, so a move from position 2 to 4
    // adds 2 to `fCurrentChanges`, while LoadRecordAt goes there directly and adds 1. An `n` past
    // the end leaves none current.
    UnloadCurrentRecord(false);
    MakeCurrent(Nth(n));
}

bool VDBTableContext_SubTable::LoadRecordAt(int32_t n, int16_t mode, int16_t option)
{
    (void)mode;
    (void)option;
    Handle sub = Nth(n);
    if (sub == nullptr)
        return false;
    if (sub == CurrentRecordBuffer())
        return true;
    MakeCurrent(sub);
    return true;
}

bool VDBTableContext_SubTable::UnloadCurrentRecord(bool keepPosition)
{
    if (!keepPosition)
        MakeCurrent(nullptr);
    return true;
}

// Works on the chain in memory: the neighbours are found first, then the link past the subrecord
// is written, and only then is it freed. A position with no subrecord counts as done and answers
// true.
bool VDBTableContext_SubTable::DeleteRecordAt(int32_t n, bool emptySelection)
{
    (void)emptySelection;
    Handle sub = Nth(n);
    if (sub == nullptr)
        return true;
    MakeCurrent(sub);
    Handle parent = ParentBuffer();
    // Unlinked from the chain of the field: the previous one, or the field, leads past it.
    Handle previous = n > 0 ? Nth(n - 1) : nullptr;
    Handle next = NextSubrecord(sub);
    if (previous != nullptr) {
        uint32_t v = next ? TbHandleTo32(next) : 0;
        std::memcpy(reinterpret_cast<uint8_t*>(*previous) + kImLink1, &v, 4);
    } else {
        // The first subrecord has no predecessor, so the field itself must lead on to the next. It
        // holds that link twice, as the handle in its entry and as 32 bits in the image data, and
        // both are written.
        FieldEntry e = ImageEntry(parent, fField);
        e.value = next;
        SetImageEntry(parent, fField, e);
        uint32_t v = next ? TbHandleTo32(next) : 0;
        std::memcpy(ImageData(parent) + e.offset, &v, 4);
    }
    // The parent must stop naming the subrecord as current before its buffer is freed, or it would
    // keep a handle to freed memory.
    SetCurrentSubrecord(parent, fField, nullptr);
    ++fCurrentChanges;
    DisposeRecordBuffer(sub);
    MarkFieldChanged(parent, fField);
    TableState(fTopTable).modified = 1;
    ++fSubselectionChanges;
    return true;
}

bool VDBTableContext_SubTable::AddNewRecord()
{
    Handle parent = ParentBuffer();
    if (parent == nullptr)
        return false;
    Handle sub = NewRecordImage(fDefinition);
    if (sub == nullptr)
        return false;
    ClearSavedMask(sub);
    MarkFieldChanged(sub, 0);
    if (!AppendSubrecord(parent, fField, sub)) {
        // The new image belongs to this method until the append succeeds, so a failed append has
        // to free it here.
        DisposeRecordBuffer(sub);
        return false;
    }
    MarkFieldChanged(parent, fField);
    TableState(fTopTable).modified = 1;
    // The new subrecord becomes current but nothing is saved; the modified flag on the top table
    // is what records the pending change.
    MakeCurrent(sub);
    ++fSubselectionChanges;
    return true;
}

bool VDBTableContext_SubTable::Holds(Handle subrecord)
{
    Handle parent = ParentBuffer();
    for (Handle h = parent && subrecord ? GetSubtableFieldHandle(parent, fField) : nullptr; h != nullptr;
         h = NextSubrecord(h))
        if (h == subrecord)
            return true;
    return false;
}

bool VDBTableContext_SubTable::ReplaceSubrecord(Handle subrecord, Handle replacement)
{
    Handle parent = ParentBuffer();
    // All refusals come before the first write, so false means the chain is untouched. Replacing a
    // subrecord with itself is refused too, since it would be freed while still linked.
    if (parent == nullptr || replacement == nullptr || subrecord == replacement || !Holds(subrecord))
        return false;
    Handle previous = nullptr;
    for (Handle h = GetSubtableFieldHandle(parent, fField); h != nullptr && h != subrecord; h = NextSubrecord(h))
        previous = h;
    Handle next = NextSubrecord(subrecord);
    const uint32_t nextLink = next ? TbHandleTo32(next) : 0;
    // In a chain A, B, C where X replaces B, X first takes the link to C, then A is pointed to X,
    // and last B's links are set to zero. When B is the head, the field's entry and its data take
    // the place of A.
    std::memcpy(reinterpret_cast<uint8_t*>(*replacement) + kImLink1, &nextLink, 4);
    std::memcpy(reinterpret_cast<uint8_t*>(*replacement) + kImLink2, &nextLink, 4);
    const uint32_t self = TbHandleTo32(replacement);
    if (previous != nullptr) {
        std::memcpy(reinterpret_cast<uint8_t*>(*previous) + kImLink1, &self, 4);
        std::memcpy(reinterpret_cast<uint8_t*>(*previous) + kImLink2, &self, 4);
    } else {
        FieldEntry e = ImageEntry(parent, fField);
        e.value = replacement;
        SetImageEntry(parent, fField, e);
        std::memcpy(ImageData(parent) + e.offset, &self, 4);
    }
    // The subrecord leaves the chain before it is freed: its own subrecords go with it.
    const uint32_t none = 0;
    std::memcpy(reinterpret_cast<uint8_t*>(*subrecord) + kImLink1, &none, 4);
    std::memcpy(reinterpret_cast<uint8_t*>(*subrecord) + kImLink2, &none, 4);
    // Current moves to the replacement before the old buffer is freed, so the parent does not name
    // a freed subrecord.
    SetCurrentSubrecord(parent, fField, replacement);
    DisposeRecordBuffer(subrecord);
    MarkFieldChanged(parent, fField);
    TableState(fTopTable).modified = 1;
    ++fCurrentChanges;
    ++fSubselectionChanges;
    return true;
}

bool VDBTableContext_SubTable::SetCurrentBuffer(Handle image)
{
    Handle parent = ParentBuffer();
    if (parent == nullptr || !SetCurrentSubrecord(parent, fField, image))
        return false;
    // Unlike MakeCurrent, this counts a change even when the same image is set again.
    ++fCurrentChanges;
    return true;
}

// True says that this is a subtable context, not that its path was found: without a path the
// definition is null and the field 0.
bool VDBTableContext_SubTable::GetParentLink(Handle* parentDefinition, int16_t* field)
{
    if (parentDefinition)
        *parentDefinition = fParentDefinition;
    if (field)
        *field = fField;
    return true;
}

bool VDBTableContext_SubTable::HasPrevious() { return CurrentPosition() > 0; }

bool VDBTableContext_SubTable::HasNext()
{
    Handle current = CurrentRecordBuffer();
    // Reads the link of the current subrecord instead of counting the chain, so the test needs no
    // walk.
    return current != nullptr && NextSubrecord(current) != nullptr;
}

// ---- The operations

VDBTableContext* NewTableContext(Handle definition)
{
    if (definition == nullptr)
        return nullptr;
    // A table's own definition is recognised first; only one that is no table's own is looked up
    // by the table that owns it.
    if (int16_t table = TableNumberOf(definition))
        return new VDBTableContext_Table(definition, table);
    int16_t top = OwningTableNumber(definition);
    if (top == 0)
        return nullptr;
    return new VDBTableContext_SubTable(definition, top);
}

Handle CurrentSubrecordOf(Handle definition)
{
    if (definition == nullptr || TableNumberOf(definition) != 0)
        return nullptr;
    const int16_t top = OwningTableNumber(definition);
    if (top == 0)
        return nullptr;
    // A context on the stack is enough, as it only finds the path and reads the current buffer;
    // the handle returned still belongs to the parent's record.
    VDBTableContext_SubTable context(definition, top);
    return context.CurrentRecordBuffer();
}

uint16_t ContextRecordSerial(VDBTableContext* context)
{
    Handle buffer = context ? context->CurrentRecordBuffer() : nullptr;
    if (buffer == nullptr)
        return 0;
    uint32_t serial;
    std::memcpy(&serial, reinterpret_cast<uint8_t*>(*buffer) + kImSerial, 2);
    return uint16_t(serial);
}

// Answers true on every path, so the result does not show whether the record went in; callers that
// need to know must look at the selection.
bool AppendRecordToSelection(VDBTableContext_Table* context, int32_t record)
{
    int16_t table = context->Table();
    TableSelection* s = SelectionOf(table);
    if (s == nullptr)
        return true;
    if (s->bitmap && !(InTransaction() && record >= kTemporaryRecordBase)) {
        // The bitmap is fitted to the table before the bit is set, because a new record may lie
        // past its old end. Record 20 sets bit 4 of byte 2. The count is taken anew from the bits,
        // so a record already selected is not counted twice.
        if (ResizeSetToTable(s->storage, table) && record >= 0 && record < RecordBitmapBound(table)) {
            reinterpret_cast<uint8_t*>(*s->storage)[record / 8] |= uint8_t(1u << (record % 8));
            s->leadingRun = LeadingRun(reinterpret_cast<uint8_t*>(*s->storage), GetCacheHandleSize(s->storage));
            s->count = CountRecordsInSet(s->storage, table);
        }
        ++s->changeCounter;
        return true;
    }
    if (s->bitmap) {
        // A temporary record has no bit: the selection becomes a list first.
        std::vector<int32_t> records = SelectionRecords(table);
        int32_t position = s->position;
        SetSelectionRecords(table, records);
        s->position = position;
    }
    int32_t n = s->count;
    SetSelectionSize(table, n + 1);
    // The record is written only if the list really grew; after a failed resize, place `n` does
    // not exist.
    if (s->count == n + 1)
        SetSelectedRecordNumber(n, table, record);
    ++s->changeCounter;
    return true;
}

int32_t PositionOfRecord(VDBTableContext_Table* context, int32_t record)
{
    int16_t table = context->Table();
    TableSelection* s = SelectionOf(table);
    if (s == nullptr || record < 0)
        return -1;
    if (s->bitmap) {
        if (record >= kTemporaryRecordBase || !InBitmap(*s, record))
            return -1;
        // In a bitmap the position is the number of selected records below this one: with 2, 5 and
        // 9 selected, record 9 is at position 2.
        return CountBits(reinterpret_cast<uint8_t*>(*s->storage), record);
    }
    for (int32_t i = 0; i < s->count; ++i)
        if (SelectedRecordNumber(i, table) == record)
            return i;
    return -1;
}

bool DeleteHighlightedRecords(VDBTableContext_Table* context, VUserSet* highlighted)
{
    int16_t table = context->Table();
    if (!gEngineLater.UserInGroup(TablePropertiesOf(table).remove)) {
        gEngineSave.ReportDataError(kNoDeleteRightKind, kNoPrivilege, table, -1);
        return true;
    }
    TableSelection* s = SelectionOf(table);
    if (s == nullptr || highlighted == nullptr)
        return true;
    int32_t bitCount = 0;
    // The bits are taken out of the set for the length of the loop and must go back through
    // AdoptBits below; the returns above come before this, so they leave the set untouched.
    Handle bits = highlighted->DetachBits(&bitCount);
    auto isSet = [&](int32_t r) {
        return bits != nullptr && r >= 0 && r < bitCount && r / 8 < TbHandleGetSize(bits) &&
               (reinterpret_cast<uint8_t*>(*bits)[r / 8] >> (r % 8) & 1);
    };
    // Only bits that are both declared and stored are counted: 100 declared bits in a 10-byte
    // handle give at most 80. The total also includes highlighted records outside the selection,
    // so progress may end below it.
    int32_t total = bits ? CountBits(reinterpret_cast<uint8_t*>(*bits), std::min(bitCount, 8 * TbHandleGetSize(bits)))
                         : 0;
    gEngineQueries.OpenProgress("", 0, 0);
    bool failed = false;
    int32_t deleted = 0;
    EngineProcess& ep = CurrentEngineProcess();
    // Runs from the last position to the first because RemovePosition moves later entries down.
    // After deleting at 3, the old entry 4 stands at 3 but has already been visited, and 2 is
    // unaffected.
    for (int32_t p = s->count - 1; p >= 0 && !ep.interruptFlag; --p) {
        int32_t r = SelectedRecordNumber(p, table);
        if (r >= kTemporaryRecordBase || !isSet(r))
            continue;
        if (DeleteRecord(table, r, true, true)) {
            RemovePosition(table, p);
            gEngineQueries.UpdateProgress(++deleted, total, false);
        } else {
            // A record that cannot be deleted stays in the selection and the loop goes on; the
            // alert comes once at the end, and only if more than one record was highlighted.
            failed = true;
        }
    }
    gEngineQueries.CloseProgress();
    if (s->bitmap && s->storage)
        s->leadingRun = LeadingRun(reinterpret_cast<uint8_t*>(*s->storage), GetCacheHandleSize(s->storage));
    if (failed && total > 1)
        Alert(kDeletionAlerts, kSomeNotDeletedItem);
    s->position = 0;
    highlighted->AdoptBits(bits, bitCount);
    // The highlight is cleared in full, also for records that failed or were not reached after an
    // interrupt.
    highlighted->ClearBits();
    ++s->changeCounter;
    return LastError() != memFullErr;
}

// Moves the record out of the table state without unloading it, so the buffer and unsaved edits
// survive and are held by the saver alone. Null means that memory ran out and the table still has
// its record.
EditedRecordSaver* SaveEditedRecord(int16_t table)
{
    EditedRecordSaver* saver = new (std::nothrow) EditedRecordSaver;
    if (saver == nullptr)
        return nullptr;
    ProcessTableState& st = TableState(table);
    saver->table = table;
    saver->buffer = st.image;
    saver->record = st.currentRecord;
    saver->stateWord = st.stateCounter;
    saver->changed = st.modified;
    saver->readOnly = st.readOnly;
    saver->hasRecord = st.loaded;
    // The current subrecords are held in the buffer itself and go aside with it.
    st.image = nullptr;
    st.currentRecord = kRecordNone;
    st.modified = 0;
    st.readOnly = 0;
    st.loaded = 0;
    return saver;
}

void RestoreEditedRecord(EditedRecordSaver* saver)
{
    if (saver == nullptr)
        return;
    // A record loaded in the meantime is unloaded first; otherwise the assignments below would
    // overwrite the only reference to its buffer. The saver is deleted at the end and can be used
    // once.
    UnloadRecord(saver->table);
    ProcessTableState& st = TableState(saver->table);
    st.image = saver->buffer;
    st.currentRecord = saver->record;
    st.stateCounter = saver->stateWord;
    st.modified = saver->changed;
    st.readOnly = saver->readOnly;
    st.loaded = saver->hasRecord;
    delete saver;
}

// Both entries are plain assignments, so this has to run before a database open calls them. The
// table argument of the first is ignored.
void InstallTableContexts()
{
    TheDatabaseOpenServices().AllocateTableContexts = [](int16_t) { EnsurePerTableRecords(0); };
    TheDatabaseOpenServices().TableAdded = AddPerTableRecordsOfTable;
}
