/*
 * Keeps records in the cache and loads them as a process's current record. Each table has a
 * three-level map from record number to a cached block; the lookup, insertion and dropping
 * functions work on it, and gCache holds the counters and the busy mark they share with the purge.
 * ReadRecord looks in the transaction, the cache and the data file in that order, decodes what it
 * finds into an image and records the outcome in the process's table state. LoadRecordImage wraps
 * it with unloading, access checks and related records. Cache blocks can move, so pointers into
 * them are taken afresh after calls that allocate or free.
 */
#include "engine/records/CurrentRecord.h"
#include "engine/records/BTree.h"
#include "engine/records/CachePurge.h"
#include "engine/records/StoredBytes.h"

#include "engine/records/CacheHeap.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/Relations.h"
#include "engine/services/EngineServices.h"
#include "framework/memory/LastError.h"
#include "framework/services/CacheServices.h"

#include <algorithm>
#include <cstring>

namespace {

RecordCacheCounters gCache;
constexpr int32_t kLevel = 256;
constexpr int32_t kLevelBytes = kLevel * 8;
constexpr int16_t kLoadErrorKind = 22;
constexpr int16_t kReadError = -39;

using storedbytes::Get;
using storedbytes::Put;

Handle SlotHandle(uint64_t v) { return reinterpret_cast<Handle>(uintptr_t(v)); }

// The third-level slot of a record; with make, missing levels are made.
Handle MakeLevel()
{
    Handle made = NewCacheHandle(kLevelBytes, kCacheKindTransactionMap);
    // A zero slot means "absent", so a level must be cleared before it is linked into the map.
    if (made != nullptr)
        std::memset(*made, 0, kLevelBytes);
    return made;
}

// The slot of a record already in the map, else null: the lookup every save and load
// makes, kept apart from the making.
CacheSlot* FoundRecordSlot(const TableEntry& t, int32_t record)
{
    // The map covers 24-bit record numbers, one byte per level: record 0x012345 is slot 1, then
    // 0x23, then 0x45. Without the range check the masks would let 0x01000005 find record 5.
    if (record < 0 || record > 0xFFFFFF || t.recordMap == nullptr)
        return nullptr;
    const CacheSlot first = reinterpret_cast<const CacheSlot*>(*t.recordMap)[(record >> 16) & 0xFF];
    if (first == 0)
        return nullptr;
    const CacheSlot second = reinterpret_cast<const CacheSlot*>(*SlotHandle(first))[(record >> 8) & 0xFF];
    if (second == 0)
        return nullptr;
    return reinterpret_cast<CacheSlot*>(*SlotHandle(second)) + (record & 0xFF);
}

// Adds a map level and all below it to the usage. Depths 0 to 2 are map levels; the slots at depth
// 2 hold the records themselves.
void AddMapLevel(Handle level, int depth, CacheUsage& out)
{
    if (level == nullptr)
        return;
    out.Add(level);
    for (int32_t i = 0; i < kLevel; ++i) {
        const CacheSlot v = reinterpret_cast<const CacheSlot*>(*level)[i];
        if (v == 0)
            continue;
        if (depth < 2)
            AddMapLevel(SlotHandle(v), depth + 1, out);
        else
            out.Add(SlotHandle(v));
    }
}

// Returns a pointer into a cache block, good only until something allocates or frees in the cache.
// Null with `make` set means the number is out of range or there was no room; levels made before
// the failure stay in the map, empty.
CacheSlot* RecordSlot(TableEntry& t, int32_t record, bool make)
{
    if (!make)
        return FoundRecordSlot(t, record);
    if (record < 0 || record > 0xFFFFFF)
        return nullptr;
    if (t.recordMap == nullptr) {
        if (!make || (t.recordMap = MakeLevel()) == nullptr)
            return nullptr;
    }
    const int32_t parts[3] = { (record >> 16) & 0xFF, (record >> 8) & 0xFF, record & 0xFF };
    Handle level = t.recordMap;
    for (int depth = 0; depth < 2; ++depth) {
        CacheSlot* slot = reinterpret_cast<CacheSlot*>(*level) + parts[depth];
        if (*slot == 0) {
            Handle made = make ? MakeLevel() : nullptr;
            if (made == nullptr)
                return nullptr;
            // Making the level may have moved this one.
            slot = reinterpret_cast<CacheSlot*>(*level) + parts[depth];
            *slot = reinterpret_cast<uintptr_t>(made);
        }
        level = SlotHandle(*slot);
    }
    return reinterpret_cast<CacheSlot*>(*level) + parts[2];
}

bool AllZero(Handle level)
{
    const CacheSlot* s = reinterpret_cast<const CacheSlot*>(*level);
    return CacheSlotsEmpty(s, kLevel);
}

ProcessTableState& State(int16_t table) { return TableState(table); }

// A cached record leaving the cache while the layers below hold it as the cache's
// current record (handed out without a copy) becomes the holder's own: its release
// frees it then. Answers whether it was.
bool HandOverToHolder(Handle cached)
{
    if (cached == nullptr || cached != gCacheServices.currentRecord)
        return false;
    gCacheServices.currentRecord = nullptr;
    return true;
}

Handle EmptyImage(Handle fa) { return NewRecordImage(fa); }

// Rounds up to a multiple: 130 to 128 gives 256. A step of 0 or less leaves the value alone.
int32_t RoundUp(int32_t v, int32_t to) { return to > 0 ? (v + to - 1) / to * to : v; }

// The low six bits of an address select the segment and the rest is the byte offset in it: 0x1003
// is offset 0x1000 in segment 3. When the segment's length is not known the room counts as
// unlimited.
int32_t SegmentRoom(int32_t address)
{
    int32_t length = gEngineDataFile.SegmentLength(address & 0x3F);
    return length > 0 ? length - (address & ~0x3F) : INT32_MAX;
}

// A checked, host-order record block made into a cached record.
Handle CacheBlockFrom(std::vector<uint8_t>& block, int32_t record, int16_t table, int32_t address, bool* notCached,
                      int16_t* error)
{
    int32_t length = 0;
    // A result of 1 is passed on as -1, which ReadRecordBlock takes as "the length did not fit"
    // and answers with a second attempt; other codes go through unchanged.
    int16_t r = OpenRecordBlock(block.data(), int32_t(block.size()), &length);
    if (r != 0) {
        *error = r == 1 ? int16_t(-1) : r;
        return nullptr;
    }
    // A cached record begins with a flags byte, a use count and the four-byte address; the stored
    // record follows from position 6.
    Handle cached = NewCacheHandle(length + kCachedRecordHeader, kCacheKindRecordWork);
    if (cached == nullptr) {
        *error = memFullErr;
        return nullptr;
    }
    uint8_t* p = reinterpret_cast<uint8_t*>(*cached);
    p[0] = 0;
    p[1] = 0;
    Put<int32_t>(p + 2, address);
    std::memcpy(p + kCachedRecordHeader, block.data() + kRecordBlockHeader, size_t(length));
    *notCached = !PutRecordInCache(record, table, cached);
    // When *notCached is set the map did not take the block, and the caller has to dispose of it
    // after use.
    return cached;
}

bool LoadTrigger(Handle fa, int16_t table, int32_t record, Handle image, bool runLoadTrigger)
{
    // Records without an on-load trigger, or loads that ask for none, count as accepted.
    if (!runLoadTrigger || fa == nullptr || reinterpret_cast<uint8_t*>(*fa)[kFaTriggerOnLoad] == 0)
        return true;
    // For the trigger's duration the table state shows this record as loaded, so that the trigger
    // can work on it; the three fields are put back afterwards whatever it answers.
    ProcessTableState saved = State(table);
    ProcessTableState& s = State(table);
    s.loaded = 1;
    s.currentRecord = record;
    s.image = image;
    bool accepted = gEngineLater.RunTrigger(4, table);
    // The state is fetched again because the trigger may have run anything in between.
    ProcessTableState& after = State(table);
    after.loaded = saved.loaded;
    after.currentRecord = saved.currentRecord;
    after.image = saved.image;
    // A refusal travels through the abort flag: ReadRecord then returns false, and LoadRecordImage
    // unloads the record.
    if (!accepted) {
        EngineProcess& p = CurrentEngineProcess();
        gEngineLater.ReportLoadError(kLoadErrorKind, p.pendingError, table, record);
        p.abortFlag = true;
    }
    return accepted;
}

// Decodes a cached record (its stored record from position 6) into *image.
bool DecodeCached(Handle fa, Handle cached, Handle* image, int32_t record, int16_t table, bool runLoadTrigger)
{
    ProcessTableState& s = State(table);
    s.address = Get<int32_t>(*cached + 2);
    // LoadRecordStream gets a raw pointer into the block, so the block must not move until that
    // call returns.
    LockCacheHandle(cached);
    OSErr err = LoadRecordStream(*cached, GetCacheHandleSize(cached), kCachedRecordHeader);
    UnlockCacheHandle(cached);
    if (err == noErr)
        err = DecodeRecord(fa, image, record, table, 0);
    ReleaseRecordStream();
    ProcessTableState& state = State(table);
    if (err == noErr) {
        // A writable table tries to lock the record, and failing to get the lock makes it
        // read-only. No lock is tried in a read-only table, and UnloadRecord relies on that by
        // unlocking only records that are not read-only.
        state.readOnly = state.tableReadOnly ? 1 : !gEngineLater.LockRecord(table, record);
    } else {
        *image = EmptyImage(fa);
        state.readOnly = 1;
    }
    state.storedSize = ComputeRecordSize(fa, *image, table, -1);
    if (err == noErr)
        LoadTrigger(fa, table, record, *image, runLoadTrigger);
    // Reports the decoding only; a trigger's refusal shows in the abort flag.
    return err == noErr;
}

} // namespace

RecordCacheCounters& RecordCacheState() { return gCache; }

// Finds a record and counts the use, up to 10; the purge compares this count with its levels. The
// block still belongs to the cache, so the caller neither disposes of it nor keeps it across calls
// that may purge.
Handle FindCachedRecord(int32_t record, int16_t table)
{
    ++gCache.lookups;
    TableEntry* t = TableEntryOf(table);
    CacheSlot* slot = t ? RecordSlot(*t, record, false) : nullptr;
    if (slot == nullptr || *slot == 0)
        return nullptr;
    ++gCache.hits;
    Handle cached = SlotHandle(*slot);
    uint8_t& uses = reinterpret_cast<uint8_t*>(*cached)[1];
    uses = uint8_t(std::min(10, uses + 1));
    return cached;
}

// Unlike FindCachedRecord this changes no counter or use count.
void PrefetchCachedRecord(int32_t record, int16_t table)
{
    const TableEntry* t = TableEntryOf(table);
    const CacheSlot* slot = t ? FoundRecordSlot(*t, record) : nullptr;
    if (slot == nullptr || *slot == 0)
        return;
    const char* body = *SlotHandle(*slot);
    // Prefetched for writing, since the lookup that follows raises the use count in the first
    // bytes.
    __builtin_prefetch(body, 1);
    __builtin_prefetch(body + 64);
}

// Fetches the master pointer of the third map level, which the slot prefetch has to follow next.
void PrefetchCachedRecordMapLevel(int32_t record, int16_t table)
{
    const TableEntry* t = TableEntryOf(table);
    if (t == nullptr || record < 0 || record > 0xFFFFFF || t->recordMap == nullptr)
        return;
    const CacheSlot first = reinterpret_cast<const CacheSlot*>(*t->recordMap)[(record >> 16) & 0xFF];
    if (first == 0)
        return;
    if (const CacheSlot second = reinterpret_cast<const CacheSlot*>(*SlotHandle(first))[(record >> 8) & 0xFF])
        __builtin_prefetch(SlotHandle(second));
}

void PrefetchCachedRecordSlot(int32_t record, int16_t table)
{
    const TableEntry* t = TableEntryOf(table);
    if (const CacheSlot* slot = t ? FoundRecordSlot(*t, record) : nullptr)
        __builtin_prefetch(slot);
}

// Fetches the record's master pointer, so that PrefetchCachedRecord can reach the body without
// waiting for it.
void PrefetchCachedRecordHandle(int32_t record, int16_t table)
{
    const TableEntry* t = TableEntryOf(table);
    const CacheSlot* slot = t ? FoundRecordSlot(*t, record) : nullptr;
    if (slot != nullptr && *slot != 0)
        __builtin_prefetch(SlotHandle(*slot));
}

// Spreads the pointer chase to a record over four stages, four list positions apart, so that each
// stage finds what the previous one fetched. At position 0 of a long list, entry 16 gets its map
// level, 12 its slot, 8 its handle and 4 its body; as the caller moves on, entry 16 passes through
// all four. Stages beyond the end of the list are left out.
void PrefetchCachedRecordsAhead(const int32_t* records, int32_t count, int32_t at, int16_t table)
{
    constexpr int32_t kStep = 4;
    if (at + 4 * kStep < count)
        PrefetchCachedRecordMapLevel(records[at + 4 * kStep], table);
    if (at + 3 * kStep < count)
        PrefetchCachedRecordSlot(records[at + 3 * kStep], table);
    if (at + 2 * kStep < count)
        PrefetchCachedRecordHandle(records[at + 2 * kStep], table);
    if (at + kStep < count)
        PrefetchCachedRecord(records[at + kStep], table);
}

// Asks without counting a lookup or a use, so the purge order is not affected.
bool RecordIsCached(int32_t record, int16_t table)
{
    TableEntry* t = TableEntryOf(table);
    CacheSlot* slot = t ? RecordSlot(*t, record, false) : nullptr;
    return slot != nullptr && *slot != 0;
}

// Puts a block into the map, replacing the record's earlier one. With true the cache owns
// `cached`; with false it remains the caller's.
bool PutRecordInCache(int32_t record, int16_t table, Handle cached)
{
    TableEntry* t = TableEntryOf(table);
    if (t == nullptr || cached == nullptr)
        return false;
    ++gCache.generation;
    // Another process changing a map: wait, but never take a map still in use.
    uint32_t start = gEngineLater.Ticks();
    // One mark serves all tables, so a change to any map holds up insertions into every other. The
    // wait is bounded, and giving up only means the record is not cached.
    while (gCache.busyTable != 0) {
        if (gEngineLater.Ticks() - start >= kCacheBusyWaitTicks)
            return false;
        gEngineLater.Yield();
    }
    // Set before the slot is made: making levels allocates, which can start a purge, and the purge
    // skips the table marked here.
    gCache.busyTable = table;
    CacheSlot* slot = RecordSlot(*t, record, true);
    if (slot == nullptr) {
        gCache.busyTable = 0;
        return false;
    }
    uint8_t* p = reinterpret_cast<uint8_t*>(*cached);
    if (*slot != 0) {
        Handle old = SlotHandle(*slot);
        // The new block inherits the old one's use count plus one, so rewriting a popular record
        // does not make it an early victim of the purge.
        p[1] = uint8_t(std::min(10, reinterpret_cast<uint8_t*>(*old)[1] + 1));
        // Putting the same block again must not free it, and a block that was handed out is left
        // for its holder to free.
        if (old != cached && !HandOverToHolder(old))
            DisposeCacheHandleAndMoveInto(old, cached);
        // Looked up again, since the slot pointer from before the dispose may no longer be good.
        slot = RecordSlot(*t, record, false);
    } else {
        p[1] = 1;
    }
    *slot = reinterpret_cast<uintptr_t>(cached);
    // Bit 1 of the flags byte marks a changed record; the summary flag records that there is at
    // least one.
    if (reinterpret_cast<uint8_t*>(*cached)[0] & 1)
        gCache.hasChangedRecords = true;
    gCache.busyTable = 0;
    return true;
}

// Takes one record out of the map whether or not it is changed, so changes not yet written are
// lost with it. A record that is not cached is no error.
void DropCachedRecord(int32_t record, int16_t table)
{
    TableEntry* t = TableEntryOf(table);
    if (t == nullptr || t->recordMap == nullptr || record < 0 || record > 0xFFFFFF)
        return;
    Handle l1 = t->recordMap;
    CacheSlot* s1 = reinterpret_cast<CacheSlot*>(*l1) + ((record >> 16) & 0xFF);
    Handle l2 = SlotHandle(*s1);
    if (l2 == nullptr)
        return;
    CacheSlot* s2 = reinterpret_cast<CacheSlot*>(*l2) + ((record >> 8) & 0xFF);
    Handle l3 = SlotHandle(*s2);
    if (l3 == nullptr)
        return;
    CacheSlot* s3 = reinterpret_cast<CacheSlot*>(*l3) + (record & 0xFF);
    if (*s3 == 0)
        return;
    if (!HandOverToHolder(SlotHandle(*s3)))
        DisposeCacheHandle(SlotHandle(*s3));
    *s3 = 0;
    gCache.hasChangedRecords = true;
    ++gCache.generation;
    // A level is freed once its last slot is empty, and only then can its parent have become
    // empty. Each parent slot is reached through its handle again after the dispose.
    if (AllZero(l3)) {
        DisposeCacheHandle(l3);
        *(reinterpret_cast<CacheSlot*>(*l2) + ((record >> 8) & 0xFF)) = 0;
        if (AllZero(l2)) {
            DisposeCacheHandle(l2);
            *(reinterpret_cast<CacheSlot*>(*l1) + ((record >> 16) & 0xFF)) = 0;
            if (AllZero(l1)) {
                DisposeCacheHandle(l1);
                t->recordMap = nullptr;
            }
        }
    }
}

// Empties the maps of all tables. Flags are not looked at, so changed records are discarded as
// well; only a block handed out to a holder survives.
void DropRecordCache()
{
    ++gCache.generation;
    for (TableEntry& t : TableEntries()) {
        if (t.recordMap == nullptr)
            continue;
        for (int32_t i = 0; i < kLevel; ++i) {
            Handle l2 = SlotHandle(reinterpret_cast<CacheSlot*>(*t.recordMap)[i]);
            if (l2 == nullptr)
                continue;
            for (int32_t j = 0; j < kLevel; ++j) {
                Handle l3 = SlotHandle(reinterpret_cast<CacheSlot*>(*l2)[j]);
                if (l3 == nullptr)
                    continue;
                for (int32_t k = 0; k < kLevel; ++k)
                    if (Handle r = SlotHandle(reinterpret_cast<CacheSlot*>(*l3)[k]); r && !HandOverToHolder(r))
                        DisposeCacheHandle(r);
                DisposeCacheHandle(l3);
            }
            DisposeCacheHandle(l2);
        }
        DisposeCacheHandle(t.recordMap);
        t.recordMap = nullptr;
    }
}

// Reads a record's block and makes a cached record of it, in one read when the size is known and
// otherwise by estimate. Null comes with the reason in *error; when *notCached is set the caller
// must dispose of the result. *size is updated only on the estimate path.
Handle ReadRecordBlock(Handle fa, int32_t record, int16_t table, int32_t address, int32_t* size, bool* notCached,
                       int16_t* error)
{
    *notCached = false;
    *error = noErr;
    int32_t blockSize = gEngineDataFile.SegmentBlockSize(address & 0x3F);
    if (*size > kRecordBlockHeader) {
        // The size is known from the address table.
        int32_t want = std::min(RoundUp(*size, blockSize), std::max(*size, SegmentRoom(address)));
        // Whole allocation units are read, but not past the segment's end unless the size itself
        // reaches there. Size 700 with units of 512 asks for 1,024 bytes; with 900 left in the
        // segment it reads 900, with 600 left the full 700.
        std::vector<uint8_t> block(static_cast<size_t>(want));
        *error = gEngineDataFile.ReadAt(address, 0, block.data(), want);
        if (*error != noErr)
            return nullptr;
        Handle cached = CacheBlockFrom(block, record, table, address, notCached, error);
        if (cached != nullptr || *error != -1)
            return cached;
        *error = noErr; // the stored length did not fit what was read: estimate instead
    }
    int32_t first = RoundUp(EstimateStoredSize(fa) + kRecordBlockHeader, blockSize);
    // The first read is at most 512 bytes and at least the block header, which is enough to learn
    // the true length. An estimate of 300 plus the 14-byte header rounds up to one unit of 512.
    first = std::max(kRecordBlockHeader, std::min({ first, 512, SegmentRoom(address) }));
    std::vector<uint8_t> block(static_cast<size_t>(first));
    *error = gEngineDataFile.ReadAt(address, 0, block.data(), first);
    if (*error != noErr)
        return nullptr;
    uint16_t tag = uint16_t((block[0] << 8) | block[1]);
    if (tag != kBlockTagNative && tag != kBlockTagChecked && tag != kBlockTagUnchecked) {
        *error = kDamagedRecord;
        return nullptr;
    }
    uint32_t length = Get<uint32_t>(&block[10]);
    // Only the native tag has its length in this machine's byte order; under the other two it is
    // swapped.
    if (tag != kBlockTagNative)
        length = __builtin_bswap32(length);
    // The length comes from the disk, so it is checked before any memory is sized by it. The first
    // test keeps the total within 32 bits, and the second, done in 64 bits, keeps the block inside
    // its segment.
    if (length > 0x7FFFFFF0u - kRecordBlockHeader || int64_t(length) + kRecordBlockHeader > SegmentRoom(address)) {
        *error = kDamagedRecord;
        return nullptr;
    }
    int32_t total = int32_t(length) + kRecordBlockHeader;
    if (total > first) {
        // Only the part not yet read is fetched, from offset `first` on.
        block.resize(size_t(total));
        *error = gEngineDataFile.ReadAt(address, first, block.data() + first, total - first);
        if (*error != noErr)
            return nullptr;
    } else {
        // Cuts off what was read beyond the record, so that the block holds exactly header and
        // record.
        block.resize(size_t(total));
    }
    *size = total;
    Handle cached = CacheBlockFrom(block, record, table, address, notCached, error);
    // Here the length came from the block itself, so a misfit leaves nothing else to try and
    // counts as damage.
    if (*error == -1)
        *error = kDamagedRecord;
    return cached;
}

namespace {

// Reads and decodes a record from the data file; false with *error on a read error.
bool ReadRecordFromDisk(Handle fa, Handle* image, int32_t record, int16_t table, int32_t address, int32_t size,
                        bool runLoadTrigger, int16_t* error)
{
    bool notCached = false;
    // A copy, because ReadRecordBlock may replace it with the length found on disk while
    // storedSize first takes the address table's figure.
    int32_t known = size;
    Handle cached = ReadRecordBlock(fa, record, table, address, &known, &notCached, error);
    State(table).storedSize = size;
    if (cached == nullptr) {
        if (*error == kDamagedRecord)
            gEngineLater.ReportLoadError(kLoadErrorKind, kDamagedRecord, table, record);
        ReportEngineError(*error != noErr ? *error : int16_t(kDamagedRecord));
        *image = EmptyImage(fa);
        State(table).readOnly = 1;
        // False asks ReadRecord for a second attempt, which is of use only after a read error. A
        // damaged block or a lack of memory gives true, with the error still set and an empty
        // read-only image.
        return *error == kDamagedRecord || *error == memFullErr;
    }
    DecodeCached(fa, cached, image, record, table, runLoadTrigger);
    if (notCached)
        DisposeCacheHandle(cached);
    return true;
}

} // namespace

// Gives a field's stored bytes straight from the cached block, without decoding the record. There
// are three outcomes: a pointer; null with *load false, when the record is not cached; null with
// *load true, when the value cannot be had this way and needs a full load. The pointer leads into
// the cache block and is good only until the cache changes.
const uint8_t* CachedFieldBytes(Handle fa, int32_t record, int16_t table, int16_t field, uint8_t type, int32_t slots,
                                int32_t* size, bool* load)
{
    *load = true;
    // An on-load trigger may change the fields, so the stored bytes would not show what a load
    // gives.
    if (fa == nullptr || reinterpret_cast<uint8_t*>(*fa)[kFaTriggerOnLoad] != 0 || record < 0 || record >= slots)
        return nullptr;
    Handle cached = FindCachedRecord(record, table);
    if (cached == nullptr) {
        *load = false;
        return nullptr;
    }
    const uint8_t* value = nullptr;
    if (!StoredFieldValue(reinterpret_cast<const uint8_t*>(*cached) + kCachedRecordHeader,
                          GetCacheHandleSize(cached) - kCachedRecordHeader, field, type, &value, size))
        return nullptr;
    *load = false;
    return value;
}

// Builds an index key from the stored bytes of one field, reading the block from disk if it is not
// cached. False means no key could be made this way, be it for a trigger, a missing record, a read
// error or a value that is not plain.
bool ReadStoredFieldKey(Handle fa, int32_t record, int16_t table, int16_t field, KeyValue& key)
{
    if (fa == nullptr || reinterpret_cast<uint8_t*>(*fa)[kFaTriggerOnLoad] != 0 || record < 0 ||
        record >= gEngineDataFile.RecordSlotCount(table))
        return false;
    uint8_t type = FieldArrayType(fa, field);
    Handle cached = FindCachedRecord(record, table);
    bool notCached = false;
    if (cached == nullptr) {
        int32_t size = 0;
        int16_t error = 0;
        int32_t address = gEngineDataFile.ReadRecordAddress(record, table, &size, &error);
        if (error != 0 || address < 0)
            return false;
        cached = ReadRecordBlock(fa, record, table, address, &size, &notCached, &error);
        if (cached == nullptr)
            return false;
    }
    const uint8_t* value = nullptr;
    int32_t size = 0;
    // The key is made before the block can be disposed of, since `value` points into it.
    bool plain = StoredFieldValue(reinterpret_cast<const uint8_t*>(*cached) + kCachedRecordHeader,
                                  GetCacheHandleSize(cached) - kCachedRecordHeader, field, type, &value, &size) &&
                 KeyFromFieldBytes(type, value, size, key);
    if (notCached)
        DisposeCacheHandle(cached);
    return plain;
}

// Fills *image and the table state for one record. After most failures the image is an empty one,
// so callers go by the result, the `deleted` state and the last load error and not by the image
// being there.
bool ReadRecord(Handle fa, Handle* image, int32_t record, int16_t table, bool runLoadTrigger)
{
    // Its destructor runs at every return below and refills the cache's reserve if a purge
    // happened during the read.
    CacheReserveAtEnd reserve;
    *image = nullptr;
    ProcessTableState& s = State(table);
    s.readOnly = s.tableReadOnly;
    s.deleted = 0;
    EngineProcess& p = CurrentEngineProcess();
    int16_t readError = 0;
    bool inTransaction = gEngineLater.InTransaction();
    Handle cached = nullptr;
    bool deletedInTransaction = false;
    bool found = false;
    // A number beyond the data file's slots can only be a record added in the running transaction,
    // so neither cache nor file is searched for it.
    if (record >= gEngineDataFile.RecordSlotCount(table)) {
        if (inTransaction)
            cached = gEngineLater.ReadTransactionImage(record, table, &deletedInTransaction);
        found = cached != nullptr || deletedInTransaction;
        if (!found) {
            *image = EmptyImage(fa);
            State(table).readOnly = 1;
            return false;
        }
    } else if (inTransaction) {
        cached = gEngineLater.ReadTransactionImage(record, table, &deletedInTransaction);
        // The transaction's image wins over the cached one, and a deletion inside the transaction
        // must not fall back to the cached record, which still shows the state before it.
        if (cached == nullptr && !deletedInTransaction)
            cached = FindCachedRecord(record, table);
    } else if (record >= 0) {
        cached = FindCachedRecord(record, table);
    } else {
        *image = EmptyImage(fa);
        State(table).readOnly = 1;
        return false;
    }
    if (deletedInTransaction) {
        p.abortFlag = true;
        *image = EmptyImage(fa);
        ProcessTableState& st = State(table);
        st.readOnly = 0;
        st.deleted = 1;
        return false;
    }
    if (cached != nullptr) {
        DecodeCached(fa, cached, image, record, table, runLoadTrigger);
    } else {
        int32_t size = 0;
        int16_t error = 0;
        int32_t address = gEngineDataFile.ReadRecordAddress(record, table, &size, &error);
        if (error != 0) {
            *image = EmptyImage(fa);
            readError = kReadError;
        } else if (address < 0) {
            *image = EmptyImage(fa);
            // A negative address means there is no such record. This sets no error, and the
            // function can still return true with an empty image; `deleted` tells the difference.
            ProcessTableState& st = State(table);
            st.readOnly = 1;
            st.deleted = 1;
        } else {
            State(table).address = address;
            int16_t err = 0;
            if (!ReadRecordFromDisk(fa, image, record, table, address, size, runLoadTrigger, &err)) {
                // A read error: once more after 10 ticks.
                p.abortFlag = false;
                // The first attempt's error state and empty image are cleared away, so that a
                // successful second read leaves no trace except the retry count.
                p.pendingError = 0;
                DisposeRecordBuffer(*image);
                *image = nullptr;
                gEngineLater.WaitTicks(10);
                if (ReadRecordFromDisk(fa, image, record, table, address, size, runLoadTrigger, &err) && err == noErr)
                    ++p.successfulRetries;
                else
                    readError = err;
            } else if (err != noErr) {
                // Damage or lack of memory: the read is not repeated, only the error is kept.
                readError = err;
            }
        }
    }
    ProcessTableState& st = State(table);
    // An image left by a failure or a refusal does not stand for the stored record, so it is
    // marked read-only.
    if (p.abortFlag || readError != 0)
        st.readOnly = 1;
    p.lastLoadError = readError;
    SetLastError(readError);
    return *image != nullptr && readError == 0 && !p.abortFlag;
}

// Drops the process's current record of a table. A negative number means the same table, but the
// record's lock is kept: -5 unloads table 5 without unlocking.
void UnloadRecord(int16_t t)
{
    int16_t table = int16_t(std::abs(t));
    ProcessTableState& s = State(table);
    s.modified = 0;
    if (s.loaded) {
        DisposeRecordBuffer(s.image);
        // Only a record that is not read-only holds a lock, and new records have negative numbers
        // and none to release.
        if (s.currentRecord >= 0 && !s.readOnly && t > 0)
            gEngineLater.UnlockRecord(s.currentRecord, table);
        s.currentRecord = kRecordNone;
        s.loaded = 0;
        s.image = nullptr;
        s.readOnly = 0;
        s.stateCounter += 1;
    }
    s.subtableCursor = 0;
}

// Makes a record current: an existing one, a new one, or with kRecordKeep the one already loaded,
// in which case only the relations are followed and the result is false. It returns true when a
// record was loaded or made.
bool LoadRecordImage(int32_t record, int16_t table, bool relatedOne, bool relatedMany, void* context)
{
    TableEntry* entry = TableEntryOf(table);
    if (entry == nullptr)
        return false;
    ProcessTableState& s = State(table);
    s.deleted = 0;
    EngineProcess& p = CurrentEngineProcess();
    // The walk's own set: the process's set only changes where a caller saves and
    // restores it.
    RelationContext* relation = static_cast<RelationContext*>(context);
    // One bit per table, so that a walk over relations can tell where it has been: table 10 is bit
    // 2 of byte 1.
    if (relation != nullptr && table >= 0 && table < 256)
        relation->visited[table / 8] |= uint8_t(1 << (table % 8));
    bool loaded = false;
    if (record != kRecordKeep)
        UnloadRecord(table);
    if (record >= 0) {
        if (gEngineLater.UserInGroup(gEngineLater.TableLoadGroup(table))) {
            // The state names the record before it is read, since reading can run a trigger and
            // other code that looks at it.
            ProcessTableState& st = State(table);
            st.loaded = 1;
            st.currentRecord = record;
            st.modified = 0;
            Handle image = nullptr;
            // A load starts clean: an earlier record's failure is that record's (a
            // walk of related records keeps its own abort).
            if (relation == nullptr || !relation->following)
                p.abortFlag = false;
            ReadRecord(entry->fieldArray, &image, record, table, true);
            // Stored through a fresh lookup of the state, as ReadRecord may have run a trigger.
            // Its result is not used: after a read error the record counts as loaded, with an
            // empty read-only image.
            State(table).image = image;
            loaded = true;
            // A refusal by the trigger, or a deletion inside the transaction, takes the record
            // away again.
            if (p.abortFlag) {
                UnloadRecord(table);
                loaded = false;
            }
        } else if (relation != nullptr && relation->following) {
            // Missing access rights abort a walk over related records; a direct load just ends
            // without a record and returns false.
            p.abortFlag = true;
            p.lastLoadError = -9991;
        }
    } else if (record == kRecordNew) {
        ProcessTableState& st = State(table);
        st.loaded = 1;
        st.currentRecord = kRecordNew;
        st.image = NewRecordImage(entry->fieldArray);
        // A new record counts as modified from the start, as nothing of it is stored yet.
        st.modified = 1;
        st.readOnly = 0;
        loaded = st.image != nullptr;
    }
    // The relations are followed whether or not the load above succeeded.
    if (relatedOne)
        gEngineLater.LoadRelatedOneRecords(table, context);
    if (relatedMany)
        gEngineLater.LoadRelatedManyRecords(table, context);
    if (record != kRecordKeep && loaded)
        State(table).stateCounter += 1;
    return loaded;
}

bool GotoRecord(int32_t record, int16_t table, bool relatedOne, bool relatedMany)
{
    // Each call starts a walk of its own from the tables the process keeps shut.
    RelationContext context = ProcessRelationContext();
    return LoadRecordImage(record, table, relatedOne, relatedMany, &context);
}

void TableRecordCacheUsage(int16_t table, CacheUsage& out)
{
    if (const TableEntry* t = TableEntryOf(table))
        AddMapLevel(t->recordMap, 0, out);
}

// The length is copied bytewise because the descriptor need not be aligned for a 16-bit read. An
// unknown table or field gives 0.
int16_t FieldAlphaLength(int16_t table, int16_t field)
{
    const TableEntry* entry = TableEntryOf(table);
    const uint8_t* d = entry ? FieldDescriptorAt(entry->fieldArray, field) : nullptr;
    int16_t n = 0;
    if (d)
        std::memcpy(&n, d + kFdAlphaLength, 2);
    return n;
}
