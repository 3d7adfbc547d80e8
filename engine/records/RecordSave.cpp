/*
 * Saves records: new or modified, from a process's current record or from a ready-made stored
 * image. SaveRecord chooses between SaveNewRecord and SaveModifiedRecord, which run the trigger,
 * secure room and blocks, and call WriteRecord to check unique keys, encode the image and hand the
 * block to the cache or to the transaction. Only then are addresses, counts and old blocks
 * updated, so a failure can be undone. Errors travel through the process's abortFlag and
 * pendingError, and keyMoves lists the index changes to take back.
 */
#include "engine/records/RecordSave.h"
#include "engine/records/CachePurge.h"

#include "engine/records/CacheManager.h"
#include "engine/records/StoredBytes.h"

#include "engine/database/DataFileRoutines.h"
#include "engine/records/BTree.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordNumbers.h"
#include "engine/services/EngineServices.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// These kinds go first to ReportDataError or ReportKeyError and tell which operation was refused;
// the error code goes separately.
constexpr int16_t kSaveFailed = 23;
constexpr int16_t kNewRefused = 25;
constexpr int16_t kAddRefused = 64;
constexpr int16_t kModifyRefused = 67;
constexpr int16_t kTriggerMoved = 118;
// Added to each record's size when a transaction's memory is counted.
constexpr int32_t kTransactionOverhead = 1024;
// Bytes CheckDiskSpace sets aside for each indexed field.
constexpr int32_t kIndexRoomPerField = 4000;

using storedbytes::Get;
using storedbytes::Put;

using storedbytes::Bytes;

Handle FieldArrayOf(int16_t table)
{
    TableEntry* t = TableEntryOf(table);
    return t ? t->fieldArray : nullptr;
}

// A missing descriptor gives 0, so no flag seems set and the field is passed over.
uint16_t FieldFlags(Handle fa, int16_t field)
{
    uint8_t* d = FieldDescriptorAt(fa, field);
    return d ? Get<uint16_t>(d + kFdFlags) : 0;
}

// Gives -1 for a field without the indexed flag, whatever its descriptor holds as index; callers
// take anything below 1 as no index.
int16_t FieldIndex(Handle fa, int16_t field)
{
    uint8_t* d = FieldDescriptorAt(fa, field);
    if (d == nullptr || !(Get<uint16_t>(d + kFdFlags) & kFieldFlagIndexed))
        return -1;
    return Get<int16_t>(d + kFdIndex);
}

// The data error keeps the code as given, the engine error gets the recorded one. The abort flag
// is cleared in between, so a flag left by an earlier step is not still up when the engine error
// is reported.
void Fail(int16_t kind, int16_t code, int16_t table, int32_t record)
{
    // 9999 is recorded as -9999.
    int16_t recorded = code == 9999 ? int16_t(kNoDiskSpace) : code;
    gEngineSave.ReportDataError(kind, code, table, record);
    CurrentEngineProcess().abortFlag = false;
    ReportEngineError(recorded);
}

// Rounds up to whole blocks: with blocks of 128 bytes, 128 bytes take 1 and 129 take 2. The
// minimum of 1 keeps a block size of 0 from causing a division by zero.
int32_t Units(int32_t bytes)
{
    int32_t unit = std::max<int32_t>(1, gEngineDataFile.SegmentBlockSize(0));
    return (bytes + unit - 1) / unit;
}

// Blocks for a record of `size` bytes and room for it and its keys; one retry after
// the report. `image` is the record image being saved (null: a stored image).
int32_t AllocateRecordBlocks(int16_t table, int32_t size, Handle image, bool* ok)
{
    EngineProcess& ep = CurrentEngineProcess();
    for (int attempt = 0; attempt < 2; ++attempt) {
        int16_t error = 0;
        int32_t address = gEngineDataFile.AllocateDataBytes(size + kRecordBlockHeader, &error);
        // The size is passed as negative because its blocks are taken already and must not be
        // counted a second time as needed. While a transaction is being validated the disk check
        // is left out, but the room for keys is still secured.
        bool room = address != 0 && (ep.validatingTransaction || CheckDiskSpace(FieldArrayOf(table), -size)) &&
                    SecureKeyRoom(FieldArrayOf(table), image);
        if (room) {
            // The first attempt has reported a full disk; success on the second withdraws that
            // error.
            if (attempt == 1)
                ClearEngineError();
            *ok = true;
            return address;
        }
        // Blocks obtained without enough room around them go back before the next attempt, and
        // also before the final failure.
        if (address != 0)
            gEngineDataFile.FreeDataBytes(address, size + kRecordBlockHeader);
        Fail(kSaveFailed, 9999, table, TableState(table).currentRecord);
    }
    *ok = false;
    return 0;
}

// Bit 1 of the cached block's first byte (value 2) keeps the record from being purged while its
// address is being recorded. A record that is not in the cache is left alone.
void MarkInUse(int32_t record, int16_t table, bool on)
{
    if (Handle cached = FindCachedRecord(record, table)) {
        uint8_t& flags = Bytes(cached)[0];
        flags = on ? uint8_t(flags | 2) : uint8_t(flags & ~2);
    }
}

// The sequence moves on only if its number was neither taken nor read for this record. The taken
// mark serves one save and is cleared here, while SaveNewRecord clears the read mark at its end.
void AdvanceSequenceUnlessTaken(int16_t table)
{
    ProcessTableState& state = TableState(table);
    if (!state.sequenceTaken && !state.sequenceRead)
        gEngineSave.AdvanceSequence(table);
    state.sequenceTaken = false;
}

// A value that cannot be read counts as different, so doubt leads to re-indexing and not to a
// stale key. Reals are compared as key values, the other types byte by byte.
bool SameValue(Handle a, Handle b, int16_t field, uint8_t type)
{
    if (type == kFieldInteger64)
        return false; // always re-indexed
    if (type == kFieldRealValue) {
        KeyValue x, y;
        return FieldKeyValue(nullptr, a, field, x) && FieldKeyValue(nullptr, b, field, y) && x.real == y.real;
    }
    std::vector<uint8_t> x, y;
    return GetRecordFieldBytes(a, field, x) && GetRecordFieldBytes(b, field, y) && x == y;
}

void SetChanged(Handle image, int16_t field, bool on)
{
    // Field 10 is bit 2 of byte 1. Fields count from 1, so bit 0 of the first byte belongs to none
    // of them.
    uint8_t* mask = Bytes(image) + kImChanged;
    if (on)
        mask[field / 8] = uint8_t(mask[field / 8] | (1 << (field % 8)));
    else
        mask[field / 8] = uint8_t(mask[field / 8] & ~(1 << (field % 8)));
}

void ClearChanged(Handle image, int16_t field) { SetChanged(image, field, false); }

} // namespace

// One total for all processes, handed out by reference so that the saves can add to it;
// CheckDiskSpace counts it as space still to be found.
int64_t& TransactionMemoryAll()
{
    static int64_t bytes = 0;
    return bytes;
}

// ---- changed fields -------------------------------------------------------------------

void ComputeChangedFields(Handle fa, Handle image, Handle other)
{
    // With one image missing, the one present is treated as new and its fields are all marked
    // changed.
    if (image == nullptr) {
        image = other;
        other = nullptr;
    }
    if (image == nullptr)
        return;
    int16_t n = ImageFieldCount(image);
    for (int16_t i = 1; i <= n && i <= kMaxRecordFields; ++i) {
        FieldEntry e = ImageEntry(image, i);
        if (e.type == kFieldSubtable) {
            Handle sub = FieldArraySubtable(fa, i);
            Handle a = FirstSubrecord(image, i);
            Handle b = other ? FirstSubrecord(other, i) : nullptr;
            // Pairs in step; a subrecord without a partner compares with none.
            while (a != nullptr || b != nullptr) {
                ComputeChangedFields(sub, a ? a : b, a ? b : nullptr);
                a = a ? NextSubrecord(a) : nullptr;
                b = b ? NextSubrecord(b) : nullptr;
            }
            // The subtable field is marked whatever its subrecords show, because CheckUniqueKeys
            // skips unmarked fields and would not go down into them. Pairs are made by position:
            // if the first of three subrecords is removed, the old second is compared with the new
            // first.
            SetChanged(image, i, true);
            if (other)
                SetChanged(other, i, true);
            continue;
        }
        if (other == nullptr) {
            SetChanged(image, i, true);
            continue;
        }
        bool fixed = IsIndexableFieldType(e.type);
        // Types that cannot be indexed are marked changed without a comparison. Both images get
        // the same bit, so either one can be used afterwards.
        bool changed = !fixed || ImageEntry(other, i).type != e.type || !SameValue(image, other, i, e.type);
        SetChanged(image, i, changed);
        SetChanged(other, i, changed);
    }
    // Sets the bit that belongs to no field.
    Bytes(image)[kImChanged] |= 1;
}

// ---- keys ---------------------------------------------------------------------------

namespace {

// The moves of one image and its subrecords, each done one noted; the subrecords whose
// keys moved are gathered for their saved copies, made once every move is done.
void MoveRecordKeys(Handle fa, Handle image, int16_t table, int32_t record, std::vector<Handle>& subrecords)
{
    EngineProcess& ep = CurrentEngineProcess();
    // The saved copy holds the values the indexes were last given, so the old key comes from it
    // and the new key from the image.
    Handle saved = SavedCopy(image);
    for (int16_t i = 1; i <= ImageFieldCount(image) && !ep.abortFlag; ++i) {
        FieldEntry e = ImageEntry(image, i);
        if (e.type == kFieldSubtable) {
            // Each subrecord's changed fields move their keys, with the record's number.
            Handle sub = FieldArraySubtable(fa, i);
            for (Handle r = FirstSubrecord(image, i); r != nullptr && !ep.abortFlag; r = NextSubrecord(r)) {
                MoveRecordKeys(sub, r, table, record, subrecords);
                if (!ep.abortFlag)
                    subrecords.push_back(r);
            }
            continue;
        }
        int16_t index = FieldIndex(fa, i);
        if (!FieldChanged(image, i) || index < 1 || !IsIndexableFieldType(e.type))
            continue;
        KeyValue oldKey, newKey;
        // Old keys are looked for only in mode -1. WriteRecord sets the mode to 0 for a new
        // record, which has no key in the index to remove.
        bool haveOld = ep.keyUpdateMode == -1 && FieldKeyValue(fa, saved ? saved : image, i, oldKey);
        if (!FieldKeyValue(fa, image, i, newKey))
            continue;
        if (!EnterIndexAccess(index)) {
            ReportEngineError(-10500);
            return;
        }
        if (haveOld) {
            DeleteIndexKey(oldKey, record);
            // A move is noted only once it has succeeded, so TakeBackRecordKeys undoes exactly
            // what was done.
            if (!ep.abortFlag)
                ep.keyMoves.push_back({ index, false, oldKey, record, image, i });
        }
        if (!ep.abortFlag) {
            InsertIndexKey(newKey, record);
            if (!ep.abortFlag)
                ep.keyMoves.push_back({ index, true, newKey, record, image, i });
        }
        LeaveIndexAccess();
        // With its key moved, the field is no longer changed, and a second pass would not move the
        // key again. Taking the move back sets the bit again.
        if (!ep.abortFlag)
            ClearChanged(image, i);
    }
}

} // namespace

void UpdateRecordKeys(Handle fa, Handle image, int16_t table, int32_t record)
{
    EngineProcess& ep = CurrentEngineProcess();
    // Notes from an earlier save must go first, or a failure now would undo moves that belong to a
    // record already stored.
    ep.keyMoves.clear();
    std::vector<Handle> subrecords;
    MoveRecordKeys(fa, image, table, record, subrecords);
    // The copies wait until all moves are done: each one replaces the values the old keys were
    // read from. If a copy cannot be made, the moves are taken back like after any other failure.
    for (Handle r : subrecords)
        if (!ep.abortFlag && !MakeSavedCopy(r))
            ReportEngineError(memFullErr);
    if (ep.abortFlag)
        TakeBackRecordKeys();
}

void TakeBackRecordKeys()
{
    EngineProcess& ep = CurrentEngineProcess();
    std::vector<EngineProcess::KeyMove> moves;
    // The list is worked on apart from the process. Swapping the emptied vector back at the end
    // keeps its storage for the next save.
    moves.swap(ep.keyMoves);
    // Inside a transaction nothing is moved back; the notes are merely dropped.
    if (moves.empty() || ProcessInTransaction()) {
        moves.clear();
        moves.swap(ep.keyMoves);
        return;
    }
    // The failure stays the one reported; each move back runs as if none had come.
    const bool aborted = ep.abortFlag;
    const int16_t error = ep.pendingError;
    // Last move first: a key changed from 5 to 8 was noted as removing 5, then inserting 8, so 8
    // is removed before 5 returns.
    for (size_t i = moves.size(); i-- > 0;) {
        const EngineProcess::KeyMove& m = moves[i];
        ep.abortFlag = false;
        if (EnterIndexAccess(m.index)) {
            if (m.inserted)
                DeleteIndexKey(m.key, m.record);
            else
                InsertIndexKey(m.key, m.record);
            // A move that cannot be undone leaves the index out of step with the stored records,
            // so it is marked damaged. Index numbers start at 1, the descriptors at 0.
            if (ep.abortFlag)
                IndexDescriptors()[size_t(m.index - 1)].state = kIndexStateDamaged;
            LeaveIndexAccess();
        }
        // The key is back at its old value, so the field must count as changed for the next save
        // to move it.
        if (m.image != nullptr && m.field > 0)
            SetChanged(m.image, m.field, true);
    }
    ep.abortFlag = aborted;
    ep.pendingError = error;
    moves.clear();
    moves.swap(ep.keyMoves);
}

namespace {

// Whether a field of the table, or of one of its subtables, is marked unique: without
// one there is no key to look for.
bool AnyUniqueField(Handle fa)
{
    if (fa == nullptr)
        return false;
    // The descriptor pointer advances in step with the field number, and a subtable is searched
    // through its own field array.
    const uint8_t* d = Bytes(fa) + kFieldArrayHeader;
    for (int16_t i = 1, n = Get<int16_t>(Bytes(fa) + kFaFieldCount); i <= n; ++i, d += kFieldDescriptorSize) {
        if (d[kFdType] == kFieldSubtable) {
            if (AnyUniqueField(FieldArraySubtable(fa, i)))
                return true;
        } else if (Get<uint16_t>(d + kFdFlags) & kFieldFlagUnique) {
            return true;
        }
    }
    return false;
}

} // namespace

bool CheckUniqueKeys(Handle fa, Handle image, int16_t table, int32_t record)
{
    // Spares tables without unique fields the walk through the image.
    if (!AnyUniqueField(fa))
        return true;
    EngineProcess& ep = CurrentEngineProcess();
    for (int16_t i = 1; i <= ImageFieldCount(image); ++i) {
        // An unchanged field still has the key it was indexed with, so it needs no search.
        if (!FieldChanged(image, i))
            continue;
        FieldEntry e = ImageEntry(image, i);
        if (e.type == kFieldSubtable) {
            Handle sub = FieldArraySubtable(fa, i);
            for (Handle r = FirstSubrecord(image, i); r != nullptr; r = NextSubrecord(r))
                if (!CheckUniqueKeys(sub, r, table, record))
                    return false;
            continue;
        }
        uint16_t flags = FieldFlags(fa, i);
        int16_t index = FieldIndex(fa, i);
        if (!IsIndexableFieldType(e.type) || index < 1 || !(flags & kFieldFlagUnique))
            continue;
        KeyValue key;
        if (!FieldKeyValue(fa, image, i, key))
            continue;
        if (!EnterIndexAccess(index)) {
            ReportEngineError(-10500);
            return false;
        }
        // Index access is held for the search alone and released before any error is handled.
        int32_t found = FindIndexKey(key);
        LeaveIndexAccess();
        if (ep.abortFlag)
            return false;
        // A key found under the record's own number is no duplicate. Saving record 12 passes if
        // the index gives 12 or -1 and is refused if it gives 30. Subrecord keys carry the number
        // of their record, so they follow the same rule.
        if (found != -1 && found != record) {
            uint8_t* d = FieldDescriptorAt(fa, i);
            gEngineSave.ReportKeyError(kSaveFailed, kDuplicateKey, table, TableState(table).currentRecord,
                                       d ? d + kFdName : nullptr);
            ep.abortFlag = false;
            ReportEngineError(kDuplicateKey);
            return false;
        }
    }
    return true;
}

// ---- room on disk ------------------------------------------------------------------

bool CheckDiskSpace(Handle fa, int32_t size)
{
    // A positive size is still to be allocated and counts as needed; a negative one is allocated
    // already and serves only for the log and the margin. With 3 indexed fields and no transaction
    // memory, 500 needs 12,500 bytes and -500 needs 12,000.
    const int64_t need = TransactionMemoryAll() + int64_t(kIndexRoomPerField) * CountIndexedFields(fa) +
                         (size > 0 ? size : 0);
    const int64_t s = std::abs(int64_t(size));
    bool log = gEngineSave.DataLogActive();
    bool fits = false, fitsOnLogVolume = false;
    for (int32_t segment = 0; segment < gEngineSave.SegmentCount() && !fits; ++segment) {
        int64_t used = gEngineSave.SegmentUsedEnd(segment);
        // The length known without asking the system is at most the real one: when the
        // room below it needs no look at the volume and holds the record, the real
        // length gives the same answer. Only a tight fit asks for the real length.
        if (int64_t known = int64_t(gEngineDataFile.KnownSegmentLength(segment)) - used; s + need + 1024 < known) {
            bool onLog = log && gEngineSave.SegmentOnLogVolume(segment);
            // On the volume that also holds the log, the log's copy of the record and 1024 bytes
            // more come off the room.
            if (onLog)
                known -= s + 1024;
            // A maximum of 0 or less sets no limit on the segment.
            if (int64_t maximum = gEngineSave.SegmentMaximum(segment); maximum > 0)
                known = std::min(known, maximum - used);
            if (need < known) {
                fits = true;
                fitsOnLogVolume = onLog;
                break;
            }
        }
        int64_t room = int64_t(gEngineDataFile.SegmentLength(segment)) - used;
        // Too little room inside the segment as it stands: what counts then is how far it can grow
        // on its volume. A negative answer is taken as ample room; otherwise 100,000 bytes are
        // left untouched.
        if (s + need + 1024 >= room) {
            int64_t free = gEngineSave.VolumeFreeSpace(segment);
            room = free < 0 ? int64_t(2147383646) : free - 100000;
        }
        bool onLog = log && gEngineSave.SegmentOnLogVolume(segment);
        if (onLog)
            room -= s + 1024;
        if (int64_t maximum = gEngineSave.SegmentMaximum(segment); maximum > 0)
            room = std::min(room, maximum - used);
        fits = need < room;
        fitsOnLogVolume = fits && onLog;
    }
    // The log needs room of its own. If the data fits on another volume, the log volume must take
    // the record and 1024 bytes; if both share one, it must take the data's need as well.
    if (fits && log)
        return gEngineSave.LogVolumeFreeSpace() - 100000 >= (fitsOnLogVolume ? s + need : s) + 1024;
    return fits;
}

// Adds up the room for the keys of all indexed fields, changed or not, so the result does not
// depend on the changed bits and may exceed what the save uses.
int64_t KeyChangeRoom(Handle fa, Handle image)
{
    if (fa == nullptr)
        return 0;
    int64_t room = 0;
    // An image and its field array can differ in length; only fields present in both are counted.
    const int16_t fields = image != nullptr ? std::min(ImageFieldCount(image), FieldArrayCount(fa)) : FieldArrayCount(fa);
    for (int16_t i = 1; i <= fields; ++i) {
        const uint8_t type = image != nullptr ? ImageEntry(image, i).type : FieldArrayType(fa, i);
        if (type == kFieldSubtable) {
            // Each subrecord moves its own keys; a stored image counts one.
            Handle sub = FieldArraySubtable(fa, i);
            if (image == nullptr)
                room += KeyChangeRoom(sub, nullptr);
            else
                for (Handle r = FirstSubrecord(image, i); r != nullptr; r = NextSubrecord(r))
                    room += KeyChangeRoom(sub, r);
            continue;
        }
        const int16_t index = FieldIndex(fa, i);
        if (index >= 1 && IsIndexableFieldType(type))
            room += IndexKeyChangeRoom(index);
    }
    return room;
}

bool SecureKeyRoom(Handle fa, Handle image)
{
    // With a new page of record addresses and a larger list of them.
    constexpr int64_t kAddressPageRoom = 4096 * 8 + 4096;
    // SecureRoom answers 0 on success. The fixed part adds 36,864 bytes to the room for keys.
    return gEngineDataFile.SecureRoom(KeyChangeRoom(fa, image) + kAddressPageRoom) == 0;
}

// ---- triggers -----------------------------------------------------------------------

bool RunTrigger(int16_t event, int16_t table)
{
    EngineProcess& ep = CurrentEngineProcess();
    // Records being validated, and saves made while triggers are suspended, count as accepted
    // without a call.
    if (ep.validatingTransaction || ep.triggerSuspension != 0)
        return true;
    // An error already pending refuses the operation before any trigger runs.
    if (ep.pendingError != 0)
        return false;
    Handle fa = FieldArrayOf(table);
    if (fa == nullptr || event < 1 || event > 4)
        return true;
    int16_t method = Get<int16_t>(Bytes(fa) + kFaTrigger);
    // Each event has its own switch byte in the field array, event 1 at 24 up to event 4 at 27. A
    // switch that is off, or a table without a method, accepts.
    if (Bytes(fa)[24 + event - 1] == 0 || method == 0)
        return true;
    ProcessTableState& state = TableState(table);
    // From here to the pop there must be no early return, or the stack would keep an entry for a
    // trigger that has ended.
    ep.triggerStack.push_back({ state.currentRecord, table, event });
    ep.triggerDepthReached = std::max<int32_t>(ep.triggerDepthReached, int32_t(ep.triggerStack.size()));
    int16_t savedMode = ep.keyUpdateMode;
    int16_t savedEvent = ep.triggerEvent;
    int32_t savedCounter = state.stateCounter;
    // Saves the trigger makes start in the mode that replaces old keys, even when the save around
    // them is of a new record. The previous mode is restored below.
    ep.keyUpdateMode = -1;
    ep.triggerEvent = event;
    int32_t result = gEngineSave.CallTrigger(table, event, method);
    EngineProcess& after = CurrentEngineProcess();
    after.pendingError = int16_t(result);
    bool accepted = result == 0;
    // A trigger that returned 0 is still refused if the table's state counter moved while it ran.
    // The report needs the record number from the top of the stack, so it comes before the pop.
    if (accepted && TableState(table).stateCounter != savedCounter) {
        Fail(kTriggerMoved, kTriggerRefused, table, after.triggerStack.back().record);
        accepted = false;
    }
    after.keyUpdateMode = savedMode;
    after.triggerEvent = savedEvent;
    after.triggerStack.pop_back();
    return accepted;
}

// ---- writing ------------------------------------------------------------------------

int32_t WriteRecord(Handle fa, Handle image, int32_t record, int16_t table, bool isNew, int32_t address,
                    int32_t size, int16_t operation)
{
    // Returns the length of the stored image without its cache header, or 0 on failure, which is
    // why callers test for more than 0. Blocks allocated for the record remain the caller's to
    // free.
    CacheReserveAtEnd reserve;
    EngineProcess& ep = CurrentEngineProcess();
    if (image == nullptr || ImageNotWritable(image))
        return 0;
    ep.abortFlag = false;
    ep.dataSpaceFlag = false;
    ep.keyMoves.clear();
    // Checked before the encoding, which moves the keys: a duplicate is refused while the indexes
    // are still untouched.
    if (!CheckUniqueKeys(fa, image, table, record))
        return 0;
    int16_t savedMode = ep.keyUpdateMode;
    // A new record has no old keys, and mode 0 keeps the key update from removing any. The former
    // mode is put back whether the stream can be prepared or not.
    if (isNew)
        ep.keyUpdateMode = 0;
    OSErr err = PrepareRecordStream(size);
    if (err != noErr) {
        ep.keyUpdateMode = savedMode;
        Fail(kSaveFailed, err, table, record);
        return 0;
    }
    err = EncodeRecord(fa, image, table, true, record);
    CurrentEngineProcess().keyUpdateMode = savedMode;
    RecordStream& stream = CurrentEngineProcess().stream;
    Handle block = stream.data;
    int32_t length = stream.write;
    // The block is taken out of the stream and belongs to this method until the cache or the
    // transaction accepts it; each failure before that disposes of it.
    stream.data = nullptr;
    stream.write = stream.read = 0;
    if (err != noErr || CurrentEngineProcess().abortFlag) {
        DisposeCacheHandle(block);
        // An abort has had its report, so only a plain error code is reported here.
        if (!CurrentEngineProcess().abortFlag)
            ReportEngineError(err);
        return 0;
    }
    // The block is cut to the bytes encoded before its address is taken, since resizing a handle
    // can move its data.
    SetCacheHandleSize(block, length);
    uint8_t* p = Bytes(block);
    bool inTransaction = ProcessInTransaction();
    if (inTransaction) {
        // In a transaction the header stays zero: the record has no place in the data file yet.
        std::memset(p, 0, 6);
    } else {
        p[0] = 1; // changed: the cache manager writes it
        p[1] = 0;
        Put<int32_t>(p + 2, address);
    }
    bool stored = inTransaction ? gEngineSave.SetTransactionEntry(record, table, block, false)
                                : PutRecordInCache(record, table, block);
    if (!stored) {
        DisposeCacheHandle(block);
        // Its keys are in the transaction's trees already, its image nowhere.
        if (inTransaction)
            gEngineLater.TransactionOutOfMemory();
        ReportEngineError(memFullErr);
        // Outside one the keys it moved go back: the indexes hold what is stored.
        TakeBackRecordKeys();
        return 0;
    }
    RecordCacheState().hasChangedRecords = true;
    // The next flush has a record to write.
    MarkCacheDirty();
    gEngineSave.CountLoggedOperation();
    if (gEngineSave.DataLogActive()) {
        // Outside a transaction the block is looked up again under its number and logged only if
        // the cache still has it.
        Handle held = inTransaction ? block : FindCachedRecord(record, table);
        if (held != nullptr)
            gEngineSave.WriteLogEntry(operation, Bytes(held) + kCachedRecordHeader, length - kCachedRecordHeader,
                                      table, record);
    }
    gEngineSave.CheckCacheFill();
    return length - kCachedRecordHeader;
}

// ---- saving -------------------------------------------------------------------------

void SaveNewRecord(int16_t table, int32_t wanted)
{
    ProcessTableState& first = TableState(table);
    Handle fa = FieldArrayOf(table);
    if (!first.loaded || first.image == nullptr || fa == nullptr)
        return;
    gEngineSave.LetCacheManagerRun();
    gEngineSave.ThrottleDuringFlush();
    // SaveRecord may have given the number already, before running form methods; then that one is
    // used and no second one is asked for.
    if (TableState(table).currentRecord == kRecordNew) {
        int32_t number = NewRecordNumber(table, wanted);
        if (number < 0)
            return;
        TableState(table).currentRecord = number;
    }
    ProcessTableState& state = TableState(table);
    int32_t number = state.currentRecord;
    BeginEngineWrite();
    if (!RunTrigger(1, table)) {
        // A trigger that moved the current record has been reported already.
        int16_t code = CurrentEngineProcess().pendingError;
        if (!CurrentEngineProcess().abortFlag)
            Fail(kNewRefused, code != 0 ? code : int16_t(kTriggerRefused), table, number);
        // Each failure turns the record back into a new one. The end of the method relies on this
        // value to see that the number was not used.
        TableState(table).currentRecord = kRecordNew;
    } else if (ProcessInTransaction()) {
        int32_t size = ComputeRecordSize(fa, state.image, table, -2);
        if (!CheckDiskSpace(fa, size)) {
            Fail(kSaveFailed, 9999, table, number);
            state.currentRecord = kRecordNew;
        } else if (WriteRecord(fa, state.image, number, table, true, number, size, kLogNewRecord) > 0) {
            // Drops the reservation only, as a temporary number is not on the free chain.
            UnlinkFreeRecordNumber(table, number);
            ProcessTableState& s = TableState(table);
            s.modified = 0;
            s.createdInTransaction += 1;
            // A record of 300 bytes adds 1,324 to the process's count and to the shared total.
            CurrentEngineProcess().transactionMemory += size + kTransactionOverhead;
            TransactionMemoryAll() += size + kTransactionOverhead;
            AdvanceSequenceUnlessTaken(table);
        } else {
            TableState(table).currentRecord = kRecordNew;
        }
    } else {
        EnterRecordWriting();
        int32_t size = ComputeRecordSize(fa, state.image, table, -2);
        bool ok = false;
        // The blocks come first because their address goes into the header of the cached record.
        int32_t address = AllocateRecordBlocks(table, size, state.image, &ok);
        if (!ok) {
            TableState(table).currentRecord = kRecordNew;
        } else {
            ProcessTableState& s = TableState(table);
            s.address = address;
            s.readOnly = 0;
            s.loaded = 1;
            s.storedSize = size;
            s.modified = 0;
            if (WriteRecord(fa, s.image, number, table, true, address, size, kLogNewRecord) > 0) {
                // Marked in use, the cached record cannot be purged while its address is
                // recorded, so the handle found once clears the mark.
                Handle cached = FindCachedRecord(number, table);
                if (cached != nullptr)
                    Bytes(cached)[0] |= 2;
                // This must come before the address is recorded: the link to the next free number
                // sits in the same entry, and overwriting it would cut the chain.
                UnlinkFreeRecordNumber(table, number);
                gEngineSave.WriteRecordAddress(number, table, address, size + kRecordBlockHeader);
                if (cached != nullptr)
                    Bytes(cached)[0] &= uint8_t(~2);
                gEngineLater.LockRecord(table, number);
                // For a transaction's record the sequence moved on when it was saved there, so
                // validation must not advance it a second time.
                if (!CurrentEngineProcess().validatingTransaction) {
                    AdvanceSequenceUnlessTaken(table);
                    MarkTableChanged(table);
                }
                // A negative count is not a running total and is left as it is.
                if (TableEntry* t = TableEntryOf(table); t && t->recordCount >= 0)
                    t->recordCount += 1;
                // RunTrigger compares this counter before and after its call, so a new record
                // stored in the table by the same process meanwhile makes it refuse.
                TableState(table).stateCounter += 1;
            } else {
                // Nothing refers to the new blocks, so they go back, and the record is marked
                // modified again because it is still unsaved.
                gEngineDataFile.FreeDataBytes(address, size + kRecordBlockHeader);
                TableState(table).currentRecord = kRecordNew;
                TableState(table).modified = 1;
            }
        }
        LeaveRecordWriting();
    }
    EndEngineWrite();
    // The reservation has to go first: ReleaseUnsavedRecordNumber leaves a reserved number alone.
    // After a success there is usually nothing left to cancel.
    CancelReservation(table, number);
    if (TableState(table).currentRecord == kRecordNew)
        ReleaseUnsavedRecordNumber(table, number);
    TableState(table).sequenceRead = false;
}

namespace {

// The least a value takes: for an alpha field just its length byte, to which the caller adds the
// text. 0 marks types this reader does not handle.
int32_t StoredValueSize(uint8_t type)
{
    switch (type) {
    case kFieldRealValue: return 10;
    case kFieldDateValue: return 6;
    case kFieldBooleanValue:
    case kFieldIntegerValue: return 2;
    case kFieldLongValue:
    case kFieldTimeValue: return 4;
    case kFieldInteger64: return 8;
    case kFieldAlpha: return 1;
    default: return 0;
    }
}

// A field's bytes in a stored image (the cache header first); false when the image
// does not hold it whole.
bool StoredFieldBytes(Handle image, int16_t field, uint8_t* type, const uint8_t** data, int32_t* size)
{
    // The data size is read at 8 and the field count at 10; entries of 4 bytes start at 14 with
    // the type first and the offset at +2. With 3 fields the values begin at 26, and field 2 has
    // its entry at 18.
    const int32_t total = GetCacheHandleSize(image);
    const uint8_t* p = Bytes(image);
    if (total < 14)
        return false;
    const int16_t n = Get<int16_t>(p + 10), dataSize = Get<int16_t>(p + 8);
    const int32_t start = 14 + 4 * int32_t(n);
    if (field < 1 || field > n || dataSize < 0 || start + dataSize > total)
        return false;
    const uint8_t* entry = p + 14 + 4 * (field - 1);
    const int16_t offset = Get<int16_t>(entry + 2);
    *type = entry[0];
    // Checked in two steps: the length byte of an alpha field must lie inside the data before it
    // is read, then the whole value must fit too. A length byte of 5 makes 6 bytes.
    int32_t need = StoredValueSize(*type);
    if (offset < 0 || need <= 0 || offset + need > dataSize)
        return false;
    if (*type == kFieldAlpha)
        need = 1 + p[start + offset];
    if (offset + need > dataSize)
        return false;
    *data = p + start + offset;
    *size = need;
    return true;
}

// A unique index that holds one of the image's keys already refuses the record.
bool ImageKeysAreUnique(Handle fa, Handle image, int16_t table)
{
    // The record has no number yet, so any hit is a duplicate, unlike in CheckUniqueKeys, which
    // accepts the record's own. Fields without a readable key are passed over.
    for (int16_t i = 1; i <= FieldArrayCount(fa); ++i) {
        const int16_t index = FieldIndex(fa, i);
        uint8_t type = 0;
        const uint8_t* data = nullptr;
        int32_t size = 0;
        if (index < 1 || !(FieldFlags(fa, i) & kFieldFlagUnique) || !StoredFieldBytes(image, i, &type, &data, &size) ||
            !IsIndexableFieldType(type))
            continue;
        KeyValue key;
        if (!KeyFromFieldBytes(type, data, size, key))
            continue;
        if (!EnterIndexAccess(index)) {
            ReportEngineError(-10500);
            return false;
        }
        const int32_t found = FindIndexKey(key);
        LeaveIndexAccess();
        if (found != -1) {
            uint8_t* d = FieldDescriptorAt(fa, i);
            gEngineSave.ReportKeyError(kSaveFailed, kDuplicateKey, table, kRecordNew, d ? d + kFdName : nullptr);
            CurrentEngineProcess().abortFlag = false;
            ReportEngineError(kDuplicateKey);
            return false;
        }
    }
    return true;
}

} // namespace

void AddImageIndexKeys(int16_t table, int32_t record, Handle image)
{
    Handle fa = FieldArrayOf(table);
    if (fa == nullptr || image == nullptr)
        return;
    for (int16_t i = 1; i <= FieldArrayCount(fa); ++i) {
        const int16_t index = FieldIndex(fa, i);
        uint8_t type = 0;
        const uint8_t* data = nullptr;
        int32_t size = 0;
        // The stored type must be the one the table declares, or the key would not match the
        // others in that index.
        if (index < 1 || !StoredFieldBytes(image, i, &type, &data, &size) || !IsIndexableFieldType(type) ||
            type != FieldArrayType(fa, i))
            continue;
        KeyValue key;
        if (!KeyFromFieldBytes(type, data, size, key) || !EnterIndexAccess(index))
            continue;
        InsertIndexKey(key, record);
        LeaveIndexAccess();
    }
}

int32_t WriteNewRecordImage(int16_t table, Handle image, int32_t length, bool indexed)
{
    Handle fa = FieldArrayOf(table);
    if (image == nullptr)
        return -1;
    // The length leaves out the cache header, and the block must be exactly both together. The
    // method owns the image from the start, so a refused one is disposed of here.
    if (fa == nullptr || GetCacheHandleSize(image) != length + kCachedRecordHeader) {
        DisposeCacheHandle(image);
        return -1;
    }
    gEngineSave.LetCacheManagerRun();
    gEngineSave.ThrottleDuringFlush();
    BeginEngineWrite();
    EnterRecordWriting();
    EngineProcess& ep = CurrentEngineProcess();
    ep.abortFlag = false;
    int32_t number = -1;
    // Tested before a number is asked for, so a duplicate takes up neither number nor blocks.
    bool ok = ImageKeysAreUnique(fa, image, table);
    if (ok) {
        number = NewRecordNumber(table, -1);
        ok = number >= 0;
    }
    int32_t address = 0;
    // No field image exists here, so null is passed and the room for keys is estimated from the
    // field array, with one subrecord for each subtable.
    if (ok)
        address = AllocateRecordBlocks(table, length, nullptr, &ok);
    if (ok) {
        // Done while the block is still held here, because the keys are read straight from its
        // bytes.
        if (indexed)
            AddImageIndexKeys(table, number, image);
        uint8_t* p = Bytes(image);
        p[0] = 1 | 2; // changed (the cache manager writes it), its address being recorded
        p[1] = 0;
        Put<int32_t>(p + 2, address);
        if (!PutRecordInCache(number, table, image)) {
            // The keys went in with the number: they leave with it.
            if (indexed)
                for (int16_t i = 1; i <= FieldArrayCount(fa); ++i) {
                    const int16_t index = FieldIndex(fa, i);
                    uint8_t type = 0;
                    const uint8_t* data = nullptr;
                    int32_t size = 0;
                    KeyValue key;
                    if (index >= 1 && StoredFieldBytes(image, i, &type, &data, &size) && IsIndexableFieldType(type) &&
                        KeyFromFieldBytes(type, data, size, key) && EnterIndexAccess(index)) {
                        DeleteIndexKey(key, number);
                        LeaveIndexAccess();
                    }
                }
            DisposeCacheHandle(image);
            image = nullptr;
            gEngineDataFile.FreeDataBytes(address, length + kRecordBlockHeader);
            ReportEngineError(memFullErr);
            ok = false;
        }
    } else {
        DisposeCacheHandle(image);
        image = nullptr;
    }
    if (ok) {
        RecordCacheState().hasChangedRecords = true;
        MarkCacheDirty();
        gEngineSave.CountLoggedOperation();
        if (gEngineSave.DataLogActive())
            if (Handle held = FindCachedRecord(number, table))
                gEngineSave.WriteLogEntry(kLogNewRecord, Bytes(held) + kCachedRecordHeader, length, table, number);
        // The number leaves the free chain while its entry is still a link; the address then takes
        // that entry over, and the purge protection can end.
        UnlinkFreeRecordNumber(table, number);
        gEngineSave.WriteRecordAddress(number, table, address, length + kRecordBlockHeader);
        MarkInUse(number, table, false);
        gEngineSave.AdvanceSequence(table);
        MarkTableChanged(table);
        if (TableEntry* t = TableEntryOf(table); t && t->recordCount >= 0)
            t->recordCount += 1;
        gEngineSave.CheckCacheFill();
    }
    LeaveRecordWriting();
    EndEngineWrite();
    if (number >= 0) {
        // As in SaveNewRecord, the reservation is cancelled before the slot can be given back.
        CancelReservation(table, number);
        if (!ok)
            ReleaseUnsavedRecordNumber(table, number);
    }
    return ok ? number : -1;
}

void SaveModifiedRecord(int16_t table)
{
    gEngineSave.LetCacheManagerRun();
    gEngineSave.ThrottleDuringFlush();
    BeginEngineWrite();
    ProcessTableState& state = TableState(table);
    Handle fa = FieldArrayOf(table);
    if (!state.loaded || state.image == nullptr || fa == nullptr) {
        EndEngineWrite();
        return;
    }
    int32_t number = state.currentRecord;
    bool ok = false;
    if (!gEngineLater.UserInGroup(TablePropertiesOf(table).save)) {
        Fail(kModifyRefused, kNoPrivilege, table, number);
    } else if (state.readOnly) {
        // Nothing is written for a read-only record, yet it counts as done, so its modified mark
        // is cleared below.
        ok = true;
    } else if (!RunTrigger(2, table)) {
        if (!CurrentEngineProcess().abortFlag)
            Fail(kSaveFailed, CurrentEngineProcess().pendingError, table, number);
    } else if (TableState(table).currentRecord != number) {
        Fail(kSaveFailed, CurrentEngineProcess().pendingError, table, number);
    } else if (ProcessInTransaction()) {
        int32_t size = ComputeRecordSize(fa, state.image, table, -2);
        if (!CheckDiskSpace(fa, size)) {
            Fail(kSaveFailed, 9999, table, number);
        } else if (WriteRecord(fa, state.image, number, table, false, number, size, kLogModified) > 0) {
            CurrentEngineProcess().transactionMemory += size + kTransactionOverhead;
            TransactionMemoryAll() += size + kTransactionOverhead;
            ok = true;
        }
    } else {
        EnterRecordWriting();
        int32_t oldBlock = 0;
        int16_t error = 0;
        int32_t address = gEngineDataFile.ReadRecordAddress(number, table, &oldBlock, &error);
        // No address recorded: the negative value keeps the code below from freeing blocks that do
        // not exist.
        if (address == 0)
            address = -3;
        int32_t size = ComputeRecordSize(fa, state.image, table, -2);
        int32_t oldSize = TableState(table).storedSize;
        // Whole blocks decide, not bytes. With blocks of 128 bytes, totals of 130 and 250 both
        // take 2 and the record stays in place; going from 250 to 260 takes 3 and moves it.
        if (Units(size + kRecordBlockHeader) != Units(oldSize + kRecordBlockHeader)) {
            bool room = false;
            int32_t moved = AllocateRecordBlocks(table, size, state.image, &room);
            if (room) {
                MarkInUse(number, table, true);
                if (WriteRecord(fa, state.image, number, table, false, moved, size, kLogModified) > 0) {
                    // The old blocks are freed only once the new image is accepted. If the write
                    // fails, the new blocks go back and the old address remains valid.
                    if (address > 0)
                        gEngineDataFile.FreeDataBytes(address, oldSize + kRecordBlockHeader);
                    MarkTableChanged(table);
                    gEngineSave.WriteRecordAddress(number, table, moved, size + kRecordBlockHeader);
                    ProcessTableState& s = TableState(table);
                    s.address = moved;
                    s.storedSize = size;
                    ok = true;
                } else {
                    gEngineDataFile.FreeDataBytes(moved, size + kRecordBlockHeader);
                }
                MarkInUse(number, table, false);
            }
        } else if (!(CurrentEngineProcess().validatingTransaction || CheckDiskSpace(fa, -size)) ||
                   !SecureKeyRoom(fa, state.image)) {
            Fail(kSaveFailed, 9999, table, number);
        } else if (WriteRecord(fa, state.image, number, table, false, address, size, kLogModified) > 0) {
            TableState(table).storedSize = size;
            // The address is unchanged, so its entry is rewritten only if the recorded length
            // differs.
            if (oldBlock != size + kRecordBlockHeader)
                gEngineSave.WriteRecordAddress(number, table, address, size + kRecordBlockHeader);
            ok = true;
        }
        LeaveRecordWriting();
    }
    if (ok)
        TableState(table).modified = 0;
    EndEngineWrite();
}

void SaveRelatedOneRecords(Handle fa, uint8_t visited[32])
{
    int16_t table = fa ? Get<int16_t>(Bytes(fa) + kFaTable) : 0;
    for (int16_t i = 1; i <= FieldArrayCount(fa); ++i) {
        uint8_t* d = FieldDescriptorAt(fa, i);
        if (d[kFdType] == kFieldSubtable)
            continue;
        int16_t related = Get<int16_t>(d + kFdRelatedTable);
        int16_t relatedField = Get<int16_t>(d + kFdRelatedField);
        // Fields without a valid relation, and those whose descriptor turns off saving the related
        // record, are passed over.
        if (related < 1 || related > 255 || relatedField < 1 || Get<int16_t>(d + kFdNoRelatedSave) != 0)
            continue;
        // The visited bits end circular relations: if table 1 leads to 2 and 2 back to 1, the
        // second visit to 1 is not made. The 32 bytes hold bits 0 to 255, which explains the table
        // limit.
        if (gEngineSave.AutomaticRelation(table, i) && !(visited[related / 8] & (1 << (related % 8))))
            SaveRecordAndRelated(related, visited);
    }
}

void SaveRecordAndRelated(int16_t table, uint8_t visited[32])
{
    if (table < 1 || table > 255)
        return;
    // Marked before anything is saved, so relations leading back here find the bit set.
    visited[table / 8] = uint8_t(visited[table / 8] | (1 << (table % 8)));
    if (CurrentEngineProcess().pendingError != 0)
        return;
    ProcessTableState& state = TableState(table);
    if (state.loaded && state.modified) {
        TableGroups groups = TablePropertiesOf(table);
        if (state.currentRecord == kRecordNew) {
            if (!gEngineLater.UserInGroup(groups.add)) {
                Fail(kAddRefused, kNoPrivilege, table, -3);
                return;
            }
            SaveNewRecord(table, -1);
        } else {
            if (!gEngineLater.UserInGroup(groups.save)) {
                Fail(kModifyRefused, kNoPrivilege, table, state.currentRecord);
                return;
            }
            SaveModifiedRecord(table);
        }
        TableState(table).modified = 0;
    }
    // Goes on even if this record needed no saving, since a modified one may lie further along the
    // relations. Any pending error stops the descent.
    if (CurrentEngineProcess().pendingError == 0 && TableState(table).loaded)
        SaveRelatedOneRecords(FieldArrayOf(table), visited);
}

int16_t SaveRecord(int16_t table, void* formContext, bool saveRelated)
{
    ClearEngineError();
    ProcessTableState& state = TableState(table);
    bool saved = false;
    int32_t given = -3;
    if (state.loaded && state.image != nullptr) {
        if (formContext != nullptr) {
            if (state.currentRecord == kRecordNew) {
                // The number is given before the form methods run, so the record already has it
                // while they do.
                given = NewRecordNumber(table, -1);
                if (given >= 0)
                    TableState(table).currentRecord = given;
            }
            int32_t number = TableState(table).currentRecord;
            gEngineSave.RunFormEventMethods(formContext, 3);
            ProcessTableState& after = TableState(table);
            // If the methods unloaded the record or made another one current, nothing is saved,
            // and a number given above is returned below.
            if (after.loaded && after.currentRecord == number && number != kRecordNew) {
                saved = true;
                if (given >= 0)
                    SaveNewRecord(table, -1);
                else
                    SaveModifiedRecord(table);
            }
        } else {
            saved = true;
            if (state.currentRecord == kRecordNew)
                SaveNewRecord(table, -1);
            else
                SaveModifiedRecord(table);
        }
        // Without a number given here the value is still -3, which the cancel ignores.
        CancelReservation(table, given);
        if (given >= 0 && !saved)
            ReleaseUnsavedRecordNumber(table, given);
    }
    if (saved && CurrentEngineProcess().pendingError == 0)
        TableState(table).modified = 0;
    if (CurrentEngineProcess().pendingError == 0 && TableState(table).loaded && saved && saveRelated) {
        uint8_t visited[32];
        // Works on a copy, so the process's own set is not altered by this save, and tables
        // already marked there are skipped. The table itself is added, having just been saved.
        std::memcpy(visited, CurrentEngineProcess().visitedTables, sizeof visited);
        visited[table / 8] = uint8_t(visited[table / 8] | (1 << (table % 8)));
        SaveRelatedOneRecords(FieldArrayOf(table), visited);
    }
    // The result is 0 even after a failure; callers find the error in the process's pendingError.
    return 0;
}
