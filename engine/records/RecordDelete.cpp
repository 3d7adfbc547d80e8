/*
 * Deletes records along with their index keys, stored bytes and, under deletion control, the
 * records related to them. DeleteRecord drives everything and takes one of three routes: inside a
 * transaction it only marks the record deleted there, a cascade it had to start runs in a
 * transaction of its own that is validated at the end, and otherwise the record leaves the table
 * directly. The cascade calls DeleteRecord again for each related record, so the process's
 * visited-table set, query sets and pending error are shared by all levels. Keys go before the
 * record does, and the moves are remembered so that an abort can put them back. Freed addresses
 * collect in a list per table, which the durability hooks installed at the end take and return.
 */
#include "engine/records/RecordDelete.h"
#include "engine/records/StoredBytes.h"

#include "app/ProcessTable.h"
#include "engine/database/DataFileRoutines.h"
#include "engine/records/BTree.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordNumbers.h"
#include "engine/records/RecordSave.h"
#include "engine/records/Relations.h"
#include "engine/database/CurrentSelections.h"
#include "engine/records/Transactions.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Copies instead of casting the pointer, because a field inside a packed byte block need not be
// aligned for T.
template <typename T> T Get(const void* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
using storedbytes::Bytes;

Handle ArrayOf(int16_t table)
{
    TableEntry* t = TableEntryOf(table);
    return t ? t->fieldArray : nullptr;
}

// The map is built on first use, and indexing it with a table that has no list yet creates an
// empty one, so callers need no existence check.
std::map<int16_t, std::vector<EraseEntry>>& Lists()
{
    static std::map<int16_t, std::vector<EraseEntry>> lists;
    return lists;
}
// Tables whose list is being taken by the cache manager.
uint8_t gEraseBusy[32] = {};

// Field numbers start at 1. A subtable is searched recursively, so one indexed field at any depth
// is enough to rule out the quick deletion in DeleteRecord.
bool HasIndexedField(Handle fa)
{
    for (int16_t i = 1; i <= FieldArrayCount(fa); ++i) {
        if (FieldArrayType(fa, i) == kFieldSubtable) {
            if (Handle sub = FieldArraySubtable(fa, i); sub != nullptr && HasIndexedField(sub))
                return true;
        } else if (FieldDescriptorFlags(fa, i) & kFieldFlagIndexed) {
            return true;
        }
    }
    return false;
}

bool HasDeleteTrigger(Handle fa)
{
    return Get<int16_t>(Bytes(fa) + kFaTrigger) != 0 && Bytes(fa)[24 + 2] != 0;
}

// Removes the old key of each indexed field of one image (changed fields only when
// asked); false after an abort.
bool RemoveImageKeys(Handle fa, Handle image, int32_t record, bool changedOnly)
{
    // The saved copy holds the values the index was built from, while the image may have been
    // edited since. The key is therefore taken from the saved copy first, and from the image only
    // when there is no copy or it yields no key.
    EngineProcess& ep = CurrentEngineProcess();
    Handle saved = SavedCopy(image);
    // The loop ends at the smaller of the two field counts, so neither the image nor the field
    // array is read past its end.
    for (int16_t i = 1; i <= ImageFieldCount(image) && i <= FieldArrayCount(fa); ++i) {
        uint8_t type = ImageEntry(image, i).type;
        if (type == kFieldSubtable || !IsIndexableFieldType(type) || (changedOnly && !FieldChanged(image, i)))
            continue;
        int16_t index = FieldIndexNumber(fa, i);
        if (index < 1)
            continue;
        KeyValue key;
        if (!FieldKeyValue(fa, saved ? saved : image, i, key) && !FieldKeyValue(fa, image, i, key))
            continue;
        if (!EnterIndexAccess(index)) {
            ReportEngineError(-10500);
            return false;
        }
        DeleteIndexKey(key, record);
        LeaveIndexAccess();
        if (ep.abortFlag)
            return false;
        // Noted only after the key is out of the index, so that TakeBackRecordKeys restores just
        // the keys that were really removed.
        ep.keyMoves.push_back({ index, false, key, record, nullptr, 0 });
    }
    return true;
}

void Report(int16_t code, int16_t table, int32_t record)
{
    gEngineSave.ReportDataError(kDeleteErrorKind, code, table, record);
    ReportEngineError(code);
}

void LogDeletion(int16_t table, int32_t record)
{
    gEngineSave.CountLoggedOperation();
    if (gEngineSave.DataLogActive())
        gEngineSave.WriteLogEntry(kLogDeleted, nullptr, 0, table, record);
}

// Brackets one deletion as an engine write. The cache manager gets its turn before the write
// begins, and the destructor ends the write on every return path. Cascaded deletions nest these
// pairs.
struct WriteCount {
    WriteCount()
    {
        gEngineSave.LetCacheManagerRun();
        BeginEngineWrite();
    }
    ~WriteCount() { EndEngineWrite(); }
};

} // namespace

// Walks a chain of subrecords and handles deeper subtables before the subrecord's own fields.
// Subrecord keys are removed under the number of the record that contains them, which is why
// `record` is passed down unchanged.
void RemoveSubrecordKeys(Handle sub, Handle first, int32_t record, bool changedOnly)
{
    for (Handle r = first; r != nullptr && !CurrentEngineProcess().abortFlag; r = NextSubrecord(r)) {
        for (int16_t i = 1; i <= ImageFieldCount(r) && i <= FieldArrayCount(sub); ++i)
            if (ImageEntry(r, i).type == kFieldSubtable)
                RemoveSubrecordKeys(FieldArraySubtable(sub, i), FirstSubrecord(r, i), record, changedOnly);
        if (!RemoveImageKeys(sub, r, record, changedOnly))
            return;
    }
}

// The sign of n selects the mode. A number of 0 or more removes only the keys of changed fields; a
// negative one removes every key of record -n - 1. DeleteRecord passes -n - 1, so record 41
// arrives as -42 and decodes to 41 again, and record 0 arrives as -1 and stays distinguishable.
// The move list is cleared first, so it covers this record alone.
void RemoveRecordKeys(Handle fa, Handle image, int32_t n)
{
    if (fa == nullptr || image == nullptr)
        return;
    bool changedOnly = n >= 0;
    int32_t record = n < 0 ? -n - 1 : n;
    CurrentEngineProcess().keyMoves.clear();
    for (int16_t i = 1; i <= ImageFieldCount(image) && i <= FieldArrayCount(fa); ++i)
        if (ImageEntry(image, i).type == kFieldSubtable)
            RemoveSubrecordKeys(FieldArraySubtable(fa, i), FirstSubrecord(image, i), record, changedOnly);
    if (!CurrentEngineProcess().abortFlag)
        RemoveImageKeys(fa, image, record, changedOnly);
    // A record that keeps its place keeps every key: those already removed go back.
    if (CurrentEngineProcess().abortFlag)
        TakeBackRecordKeys();
}

// Looks through one table's fields for relations that point at field `target` of the record being
// deleted, then refuses or deletes the records found. Subtables are searched recursively with the
// same table number, since their keys lead to the containing records.
void DeleteControlForTable(Handle fa, int16_t table, int16_t target, DeletionContext& context)
{
    Handle targetArray = context.fieldArray;
    for (int16_t i = 1; i <= FieldArrayCount(fa) && !context.stop; ++i) {
        if (FieldArrayType(fa, i) == kFieldSubtable) {
            if (Handle sub = FieldArraySubtable(fa, i))
                DeleteControlForTable(sub, table, target, context);
            continue;
        }
        if (RelatedTable(fa, i) != context.table || RelatedField(fa, i) != target || !IsAutoManyRelation(fa, i))
            continue;
        uint16_t flags = FieldDescriptorFlags(fa, i);
        int16_t index = FieldIndexNumber(fa, i);
        // The field must be indexed because related records are found through its index, and of
        // the target's type because the key built from the target is looked up there.
        if (!(flags & kFieldFlagDeletionControl) || !(flags & kFieldFlagIndexed) || index < 1 ||
            FieldArrayType(fa, i) != FieldArrayType(targetArray, target))
            continue;
        KeyValue key;
        if (context.image == nullptr || !FieldKeyValue(targetArray, context.image, target, key) ||
            !EnterIndexAccess(index))
            continue;
        // Equal inclusive bounds make this a query for exactly the one key value.
        QueryBounds bounds;
        bounds.low = key;
        bounds.high = key;
        QueryIndex(table, bounds);
        // The index claim is given up before any deletion, since the deletions claim indexes
        // themselves.
        LeaveIndexAccess();
        // The numbers are copied out and the sets freed before the loop, because a nested cascade
        // queries into the same process sets. Records made in the transaction are held relative to
        // the base: bit 5 stands for record 18,000,005.
        std::vector<int32_t> related = CurrentQuerySets().main.Records();
        for (int32_t n : CurrentQuerySets().transaction.Records())
            related.push_back(n + kTemporaryRecordBase);
        FreeQuerySets();
        if (related.empty())
            continue;
        // A single related record is enough to refuse. Whatever earlier relations already deleted
        // is undone by ApplyDeleteControl if it owns the transaction, and otherwise stays for the
        // caller's transaction to settle.
        if (flags & kFieldFlagRefuseDeletion) {
            context.stop = true;
            context.ok = false;
            Report(kDeleteRefused, context.table, context.record);
            return;
        }
        // The cascade's transaction opens with its first deletion.
        if (!context.inTransaction && !context.started && !InTransaction()) {
            StartTransaction(false);
            context.started = true;
        }
        SetSelectionRecords(table, related);
        for (size_t k = 0; k < related.size(); ++k) {
            DeleteRecord(table, related[k], true, true);
            // The pending error ends the cascade, not the returned value: a record already marked
            // deleted in the transaction returns false without raising one, and the loop goes on.
            if (CurrentEngineProcess().pendingError != 0) {
                context.ok = false;
                context.stop = true;
                break;
            }
        }
        SetSelectionSize(table, 0);
    }
}

// Runs the cascade for the record that is current in its table, so the record must be loaded
// first. The caller sets `ok` and `inTransaction` beforehand; `ok` is only ever lowered here.
void ApplyDeleteControl(DeletionContext& context)
{
    context.image = TableState(context.table).image;
    context.fieldArray = ArrayOf(context.table);
    context.stop = false;
    if (context.fieldArray == nullptr)
        return;
    // The whole cascade is one transaction, so that a refusal anywhere deletes nothing;
    // inside the caller's own transaction the caller decides.
    context.started = false;
    // Each field that is a relation target is checked against every table, the record's own
    // included.
    for (int16_t f = 1; f <= FieldArrayCount(context.fieldArray) && !context.stop; ++f) {
        if (FieldArrayType(context.fieldArray, f) == kFieldSubtable || !IsRelationTarget(context.table, f))
            continue;
        for (int16_t t = 1; t <= int16_t(TableEntries().size()) && !context.stop; ++t)
            DeleteControlForTable(ArrayOf(t), t, f, context);
    }
    // A refusal cancels the cascade's transaction at once; an accepted cascade waits
    // in it for the record's own trigger (`FinishDeleteControl`).
    if (context.started && (!context.ok || CurrentEngineProcess().pendingError != 0)) {
        // Cleared before cancelling, so that a later FinishDeleteControl does not end a
        // transaction that is already gone.
        context.started = false;
        CancelTransaction();
    }
}

// Ends the transaction the cascade opened, if it did open one; otherwise it just passes `accepted`
// through. True means that the deletions were validated without a pending error.
bool FinishDeleteControl(DeletionContext& context, bool accepted)
{
    if (!context.started)
        return accepted;
    context.started = false;
    if (!accepted || CurrentEngineProcess().pendingError != 0) {
        CancelTransaction();
        return false;
    }
    if (!TransactionReplayable()) {
        // Replaying would stop half-way with some related records gone.
        CancelTransaction();
        Report(kValidationFailed, context.table, context.record);
        return false;
    }
    ValidateTransaction(false);
    return CurrentEngineProcess().pendingError == 0;
}

// Returns true only when the record was removed or marked deleted in a transaction.
// `checkRecursion` is what the cascade passes: if deleting from table A leads to B and B's
// relations lead back to A, the second visit to A is reported as a loop, even for a different
// record.
bool DeleteRecord(int16_t table, int32_t n, bool reportLock, bool checkRecursion)
{
    WriteCount write;
    EngineProcess& ep = CurrentEngineProcess();
    Handle fa = ArrayOf(table);
    if (fa == nullptr)
        return false;
    if (!gEngineLater.UserInGroup(TablePropertiesOf(table).remove)) {
        Report(kNoPrivilege, table, n);
        return false;
    }
    // The process's visited set holds the tables a cascade is deleting from; the
    // records loaded meanwhile follow no relation into them.
    auto visited = [](int16_t t) {
        const uint8_t* set = CurrentEngineProcess().visitedTables;
        return t >= 0 && t < 256 && (set[t / 8] & (1 << (t % 8))) != 0;
    };
    if (checkRecursion && visited(table)) {
        Report(kDeleteLoops, table, n);
        return false;
    }
    if (ep.pendingError != 0)
        return false;
    // Puts the visited set back on every return, so a table counts as visited only while its
    // deletion is under way. Table 10 is bit 2 of byte 1.
    struct Restore {
        uint8_t saved[32];
        ~Restore() { std::memcpy(CurrentEngineProcess().visitedTables, saved, sizeof saved); }
    } restore;
    std::memcpy(restore.saved, ep.visitedTables, sizeof restore.saved);
    if (table >= 0 && table < 256)
        ep.visitedTables[table / 8] |= uint8_t(1 << (table % 8));
    UnloadRecord(table);

    // While a transaction is being validated, control is off and the transaction branch is
    // skipped, so the deletion reaches the table itself instead of being marked once more.
    bool control = DeletionControlOn() && !ep.validatingTransaction;
    if (ProcessInTransaction() && !ep.validatingTransaction) {
        if (ReadTransactionImage(n, table) == kSlotDeleted)
            return false;
        GotoRecord(n, table);
        ProcessTableState& st = TableState(table);
        if (st.currentRecord != n) {
            UnloadRecord(table);
            return false;
        }
        if (st.readOnly) {
            if (reportLock)
                Report(kDeleteLocked, table, n);
            UnloadRecord(table);
            return false;
        }
        DeletionContext context { table, n, nullptr, nullptr, true, true, false };
        if (n < kTemporaryRecordBase && control) {
            ApplyDeleteControl(context);
            if (!context.ok) {
                UnloadRecord(table);
                return false;
            }
        }
        // The cascade may have changed the current record, so this is checked before the trigger
        // runs; the trigger and the key removal both work on the loaded image.
        if (TableState(table).currentRecord != n || !RunTrigger(3, table)) {
            if (CurrentEngineProcess().pendingError != 0 && !CurrentEngineProcess().abortFlag)
                Report(CurrentEngineProcess().pendingError, table, n);
            UnloadRecord(table);
            return false;
        }
        TableState(table).createdInTransaction -= 1;
        RemoveRecordKeys(fa, TableState(table).image, -n - 1);
        // Only the transaction's entry changes here. The record number, the stored bytes and the
        // record count are released on the direct path further down.
        SetTransactionEntry(n, table, kSlotDeleted);
        LogDeletion(table, n);
        UnloadRecord(table);
        return true;
    }

    int32_t size = 0;
    int16_t error = 0;
    int32_t address = gEngineDataFile.ReadRecordAddress(n, table, &size, &error);
    if (error != 0 || address < 0 || n < 0 || n >= gEngineDataFile.RecordSlotCount(table))
        return false;
    // Without a trigger, indexed fields or control nothing needs the record's contents, so a lock
    // is enough and the record is not loaded. If the lock fails, loading it shows whether it can
    // still be written.
    bool quick = !HasDeleteTrigger(fa) && !HasIndexedField(fa) && !control;
    bool locked = false;
    bool deleted = false;
    if (quick) {
        if (gEngineLater.LockRecord(table, n)) {
            locked = true;
        } else {
            GotoRecord(n, table);
            if (TableState(table).readOnly || TableState(table).currentRecord != n) {
                if (reportLock)
                    Report(kDeleteLocked, table, n);
                UnloadRecord(table);
                return false;
            }
        }
    } else {
        GotoRecord(n, table);
        ProcessTableState& st = TableState(table);
        if (st.readOnly || st.currentRecord != n) {
            if (reportLock && st.readOnly && st.currentRecord == n)
                Report(kDeleteLocked, table, n);
            UnloadRecord(table);
            return false;
        }
        DeletionContext context { table, n, nullptr, nullptr, true, false, false };
        if (control) {
            ApplyDeleteControl(context);
            if (!context.ok) {
                UnloadRecord(table);
                return false;
            }
            // The cascade may have left another record current.
            if (context.started && TableState(table).currentRecord != n)
                GotoRecord(n, table);
        }
        if (TableState(table).currentRecord != n || !RunTrigger(3, table)) {
            if (CurrentEngineProcess().pendingError != 0 && !CurrentEngineProcess().abortFlag)
                Report(CurrentEngineProcess().pendingError, table, n);
            // The related records the cascade deleted come back with it.
            FinishDeleteControl(context, false);
            UnloadRecord(table);
            return false;
        }
        if (context.started) {
            // The record goes in the cascade's own transaction, and all of them go
            // together when it is validated.
            RemoveRecordKeys(fa, TableState(table).image, -n - 1);
            SetTransactionEntry(n, table, kSlotDeleted);
            LogDeletion(table, n);
            UnloadRecord(table);
            return FinishDeleteControl(context, true);
        }
        // The keys go only when their pages can all be written where they move.
        if (HasIndexedField(fa) && !ProcessInTransaction() && !SecureKeyRoom(fa, TableState(table).image)) {
            Report(kNoDiskSpace, table, n);
            UnloadRecord(table);
            return false;
        }
        RemoveRecordKeys(fa, TableState(table).image, -n - 1);
    }
    // An error raised while the keys were being removed leaves the record in its table; only the
    // lock and the loaded copy are let go.
    if (CurrentEngineProcess().pendingError == 0) {
        if (Handle cached = FindCachedRecord(n, table))
            Bytes(cached)[0] |= 0x02;
        PushFreeRecordNumber(table, n);
        DropCachedRecord(n, table);
        if (address > 0) {
            // The record's units: its stored length with the block header, rounded up.
            int32_t unit = std::max<int32_t>(1, gEngineDataFile.SegmentBlockSize(address & 0x3F));
            // With units of 128 bytes, a size of 300 gives (300 + 127) / 128 = 3 units, or 384
            // bytes. The minimum unit of 1 above keeps this from dividing by zero.
            int32_t bytes = (size + unit - 1) / unit * unit;
            gEngineDataFile.FreeDataBytes(address, bytes);
            AddErasedAddress(address, bytes, table);
        }
        LogDeletion(table, n);
        if (TableEntry* t = TableEntryOf(table); t != nullptr && t->recordCount > 0)
            t->recordCount -= 1;
        gEngineDataFile.MarkTableChanged(table);
        deleted = true;
    }
    // Only a lock taken by the quick path is released here; a record loaded through GotoRecord is
    // let go by UnloadRecord.
    if (locked)
        gEngineLater.UnlockRecord(n, table);
    UnloadRecord(table);
    return deleted;
}

void AddErasedAddress(int32_t address, int32_t length, int16_t table)
{
    // The busy set has one bit for each table number below 256, so the range check also keeps the
    // indexing below within its 32 bytes.
    if (table < 1 || table > 255 || TablePropertiesOf(table).secureDeleteOff)
        return;
    if (gEraseBusy[table / 8] & (1 << (table % 8)))
        return;
    gEraseBusy[table / 8] |= uint8_t(1 << (table % 8));
    Lists()[table].push_back({ address, length });
    gEraseBusy[table / 8] &= uint8_t(~(1 << (table % 8)));
}

std::vector<EraseEntry>& EraseList(int16_t table) { return Lists()[table]; }

void DropEraseLists() { Lists().clear(); }

// Installs the hooks through which the erase lists are reached, and starts the relations as well.
void StartRecordDeletion()
{
    gEngineDurability.TakeEraseList = [](int16_t table) {
        std::vector<EraseEntry> list;
        // Swapping empties the table's list, so each entry is handed over once and later deletions
        // start a new list.
        list.swap(Lists()[table]);
        return list;
    };
    gEngineDurability.KeepEraseEntries = [](int16_t table, const std::vector<EraseEntry>& entries) {
        std::vector<EraseEntry>& list = Lists()[table];
        // Returned entries go in front of those added meanwhile, which keeps the oldest first: if
        // A and B were taken, C was added and B comes back, the list reads B, C.
        list.insert(list.begin(), entries.begin(), entries.end());
    };
    gEngineLater.TableLoadGroup = [](int16_t table) { return TablePropertiesOf(table).load; };
    StartRelations();
}
