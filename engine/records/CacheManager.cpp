#include "engine/records/CacheManager.h"
#include "engine/records/StoredBytes.h"
#include "host/Files.h"

#include "app/ApplicationStart.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "engine/database/DataFileRoutines.h"
#include "engine/database/FlushUndo.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexPages.h"
#include "engine/records/RecordImage.h"
#include "engine/services/EngineServices.h"
#include "framework/memory/LastError.h"
#include "support/data/DataFileIO.h"
#include "support/services/DataFileServices.h"
#include "toolbox/Files.h"
#include "toolbox/Resources.h"
#include "toolbox/Ticks.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <utility>

namespace {

CacheFlushGlobals gFlush;
// Blocks freed since the last complete flush, and how many of them the tables
// written by the running flush no longer point at.
std::vector<std::pair<int32_t, int32_t>> gFreed;
size_t gFreedReleasable = 0;
// The cached object being written now, and the program-wide index-page write claim.
Handle gCurrentObject = nullptr;
bool gPageWriteClaim = false;
// The process whose flush runs (0: none, or the main thread's).
int16_t gFlushingProcess = 0;

// The data file's tables, written from the flush's fourth phase to its headers: their
// writes wait here while what they overwrite goes to the undo file unsynced, and leave
// after one sync for all of them (a sync before each would cost one each). Nothing
// reads the file between (the flush neither yields nor loads there; the purge of the
// tables waits), so nothing sees the file without them.
struct HeldWrite {
    int fd;
    int64_t position;
    std::vector<uint8_t> bytes;
};
struct HeldWrites {
    bool holding = false;
    std::vector<HeldWrite> writes;
    int64_t bytes = 0;
};
HeldWrites gHeld;
// More than this waits for a sync of its own.
constexpr int64_t kHeldBytesLimit = 16 << 20;

constexpr int32_t kLevel = 256;
constexpr uint32_t kCacheManagerDelay = 600;
constexpr int16_t kProcessNamesList = 170;
constexpr int16_t kFlushPhaseNames = 901;
constexpr int16_t kIndexingNameItem = 6;
constexpr int32_t kProcessTypeEngineChild = -5;

using storedbytes::Get;
using storedbytes::Put;
using storedbytes::Bytes;
Handle SlotHandle(uint64_t v) { return reinterpret_cast<Handle>(uintptr_t(v)); }

int16_t PwriteAll(int fd, const void* bytes, int32_t count, int64_t position)
{
    if (count > 0 && !HostWriteAt(fd, position, bytes, size_t(count)))
        return errno == ENOSPC ? int16_t(-34) : int16_t(-36);
    return 0;
}

// The held writes leave: the undo file synced first (what they overwrite is on the
// disk before any of them), then each in its order. A failure leaves the rest unwritten
// and marks every table changed again, since each took its write as done.
OSErr ReleaseHeldWrites()
{
    if (gHeld.writes.empty())
        return noErr;
    OSErr err = SyncFlushUndo();
    auto write = TheCacheWriteCalls().write ? TheCacheWriteCalls().write : PwriteAll;
    for (size_t i = 0; i < gHeld.writes.size() && err == noErr; ++i) {
        const HeldWrite& w = gHeld.writes[i];
        err = write(w.fd, w.bytes.data(), int32_t(w.bytes.size()), w.position);
    }
    gHeld.writes.clear();
    gHeld.bytes = 0;
    if (err != noErr)
        gEngineDurability.MarkTablesChanged();
    SetLastError(err);
    return err;
}

// Holds (true) or releases (false) the writes that follow; what a release fails with.
OSErr HoldWrites(bool hold)
{
    OSErr err = noErr;
    if (!hold)
        err = ReleaseHeldWrites();
    gHeld.holding = hold;
    return err;
}

bool InProcess() { return CurrentProcessNumber() > 0; }

// Counts the flush's yields: what it collected before one may have changed since.
uint32_t gYields = 0;

void YieldOnce()
{
    ++gYields;
    gEngineLater.Yield();
}

// The record cache slot of a record, without touching its use count.
Handle CachedRecordAt(int16_t table, int32_t record)
{
    TableEntry* t = TableEntryOf(table);
    if (t == nullptr || t->recordMap == nullptr || record < 0 || record > 0xFFFFFF)
        return nullptr;
    Handle level = t->recordMap;
    const int32_t parts[3] = { (record >> 16) & 0xFF, (record >> 8) & 0xFF, record & 0xFF };
    for (int depth = 0; depth < 2; ++depth) {
        level = SlotHandle(reinterpret_cast<CacheSlot*>(*level)[parts[depth]]);
        if (level == nullptr)
            return nullptr;
    }
    return SlotHandle(reinterpret_cast<CacheSlot*>(*level)[parts[2]]);
}

struct RecordRef {
    int32_t address;
    int16_t table;
    int32_t record;
    Handle handle; // as collected; looked up again after a yield
};

// In address order, equal addresses in their order (a stable sort): records saved one
// after another come nearly so, some in units given back meanwhile. A radix pass for
// each byte in which the addresses differ.
void SortByAddress(std::vector<RecordRef>& refs)
{
    auto byAddress = [](const RecordRef& a, const RecordRef& b) { return uint32_t(a.address) < uint32_t(b.address); };
    if (std::is_sorted(refs.begin(), refs.end(), byAddress))
        return;
    if (refs.size() < 256) {
        std::stable_sort(refs.begin(), refs.end(), byAddress);
        return;
    }
    std::vector<std::array<uint32_t, 256>> counts(4, std::array<uint32_t, 256> {});
    for (const RecordRef& r : refs)
        for (int b = 0; b < 4; ++b)
            ++counts[size_t(b)][(uint32_t(r.address) >> (8 * b)) & 0xFF];
    std::vector<RecordRef> other(refs.size());
    for (int b = 0; b < 4; ++b) {
        std::array<uint32_t, 256>& count = counts[size_t(b)];
        if (count[(uint32_t(refs[0].address) >> (8 * b)) & 0xFF] == refs.size())
            continue; // the same byte in every address
        uint32_t at = 0;
        for (uint32_t& c : count)
            at += std::exchange(c, at);
        for (const RecordRef& r : refs)
            other[count[(uint32_t(r.address) >> (8 * b)) & 0xFF]++] = r;
        refs.swap(other);
    }
}

// The allocation unit, for rounding a whole batch (the lookup goes through a service).
int32_t DataBlockSize()
{
    int32_t block = gDataFile.SegmentBlockSize(0);
    return block > 0 ? block : 512;
}

int32_t RoundTo(int32_t length, int32_t block) { return (length + block - 1) / block * block; }

// The changed records of a table not in use, in map order.
void CollectChangedRecords(int16_t table, std::vector<RecordRef>& out)
{
    TableEntry* t = TableEntryOf(table);
    if (t == nullptr || t->recordMap == nullptr)
        return;
    for (int32_t i = 0; i < kLevel; ++i) {
        Handle l2 = SlotHandle(reinterpret_cast<CacheSlot*>(*t->recordMap)[i]);
        if (l2 == nullptr)
            continue;
        for (int32_t j = 0; j < kLevel; ++j) {
            Handle l3 = SlotHandle(reinterpret_cast<CacheSlot*>(*l2)[j]);
            if (l3 == nullptr)
                continue;
            for (int32_t k = 0; k < kLevel; ++k) {
                Handle r = SlotHandle(reinterpret_cast<CacheSlot*>(*l3)[k]);
                if (r != nullptr && (Bytes(r)[0] & 3) == 1)
                    out.push_back({ Get<int32_t>(Bytes(r) + 2), table, (i << 16) | (j << 8) | k, r });
            }
        }
    }
}

struct Round {
    VCacheManager* manager;
    bool retry = false;
    bool stop = false;
};

void NoteError(Round& round, OSErr err)
{
    if (err == noErr)
        return;
    round.stop = true;
    if (gFlush.flushError == 0)
        gFlush.flushError = err;
}

// Writes directly, past the buffer (which goes first so that order is kept).
OSErr WriteDirect(Round& round, int32_t address, const void* bytes, int32_t count)
{
    return round.manager->buffer->Add(address, false, bytes, count, nullptr, 0, nullptr, 0);
}

// Keeps what a batch of writes will overwrite, with one sync of the undo file for all
// of them (each write would otherwise sync once).
void KeepBeforeBatch(Round& round, std::vector<std::pair<int32_t, int32_t>>& ranges)
{
    auto byAddress = [](const auto& a, const auto& b) { return uint32_t(a.first) < uint32_t(b.first); };
    if (!std::is_sorted(ranges.begin(), ranges.end(), byAddress))
        std::sort(ranges.begin(), ranges.end(), byAddress);
    bool kept = false;
    const int32_t segments = int32_t(gDataFile.segments.size());
    for (size_t i = 0; i < ranges.size();) {
        const int32_t address = ranges[i].first;
        const int32_t segment = address & 0x3F;
        // Ranges that follow one another are asked about at once: a run wholly in new
        // units (the usual batch of new records) needs nothing kept.
        size_t end = i + 1;
        int64_t reach = int64_t(uint32_t(address) & ~0x3Fu) + std::max(ranges[i].second, 0);
        while (end < ranges.size() && (ranges[end].first & 0x3F) == segment && ranges[end].second > 0 &&
               int64_t(uint32_t(ranges[end].first) & ~0x3Fu) == reach) {
            reach += ranges[end].second;
            ++end;
        }
        const size_t first = i;
        i = end;
        if (segment >= segments)
            continue;
        int fd = TbFileNativeHandle(gDataFile.segments[size_t(segment)].refNum);
        if (fd < 0)
            continue;
        const int64_t start = int64_t(uint32_t(address) & ~0x3Fu);
        if (end - first > 1 && !FlushUndoNeedsSaving(address, start, int32_t(std::min<int64_t>(reach - start, INT32_MAX))))
            continue;
        for (size_t k = first; k < end; ++k) {
            const auto& [at, length] = ranges[k];
            if (length <= 0)
                continue;
            int64_t position = int64_t(uint32_t(at) & ~0x3Fu);
            OSErr err = SaveBeforeWrite(at, position, length, fd, gDataFile.segments[size_t(segment)].path, false);
            NoteError(round, err);
            if (err != noErr)
                return;
            kept = true;
        }
    }
    if (kept)
        NoteError(round, SyncFlushUndo());
}

// ---- phase 1: erase lists -----------------------------------------------------------

// Whether any unit of the run is among the units freed since the last complete flush
// (still allocated in the bitmaps).
bool RunHeldBack(int32_t address, int32_t length)
{
    int64_t end = int64_t(address) + length;
    for (const auto& [start, bytes] : gFreed) {
        int64_t freedEnd = int64_t(start) + RoundToDataBlock(bytes);
        if (start < end && address < freedEnd)
            return true;
    }
    return false;
}

// A freed run is overwritten once the bitmaps give every block of it free; a run some
// of whose blocks are still held back waits for a later flush, one whose blocks went
// to a new record is dropped.
void WriteEraseLists(Round& round, bool sorted)
{
    for (int16_t t = 1; t <= int16_t(TableEntries().size()); ++t) {
        std::vector<EraseEntry> list = gEngineDurability.TakeEraseList(t);
        if (list.empty())
            continue;
        if (sorted)
            std::sort(list.begin(), list.end(), [](const EraseEntry& a, const EraseEntry& b) {
                return uint32_t(a.address) < uint32_t(b.address);
            });
        std::vector<EraseEntry> kept;
        for (const EraseEntry& e : list) {
            if (e.address <= 0 || e.length <= 0)
                continue;
            if (RunHeldBack(e.address, e.length)) {
                kept.push_back(e);
                continue;
            }
            bool free = true;
            for (int32_t off = 0; off < e.length && free; off += 512)
                free = gEngineDurability.AreBlocksFree(e.address + off, std::min<int32_t>(512, e.length - off));
            if (!free)
                continue;
            std::vector<uint8_t> zeros(size_t(e.length), 0);
            OSErr err = sorted ? round.manager->buffer->Add(e.address, true, zeros.data(), e.length, nullptr, 0,
                                                            nullptr, 0)
                               : WriteDirect(round, e.address, zeros.data(), e.length);
            NoteError(round, err);
            UpdateFlushProgress(round.manager);
        }
        if (!kept.empty())
            gEngineDurability.KeepEraseEntries(t, kept);
        gFlush.flushFreedBytes += int32_t(list.size() * sizeof(EraseEntry));
    }
    NoteError(round, round.manager->buffer->Flush());
}

// ---- phase 2: records -------------------------------------------------------------

// `collectedAt`: the flush's yield count when `ref` was collected (its handle holds
// until the next yield).
void WriteOneRecord(Round& round, const RecordRef& ref, uint32_t collectedAt)
{
    Handle h = collectedAt == gYields ? ref.handle : CachedRecordAt(ref.table, ref.record);
    if (h == nullptr || (Bytes(h)[0] & 3) != 1)
        return;
    if (h == gCurrentObject) {
        round.retry = true;
        return;
    }
    gCurrentObject = h;
    LockCacheHandle(h);
    uint8_t* p = Bytes(h);
    int32_t length = GetCacheHandleSize(h) - kCachedRecordHeader;
    uint8_t header[kRecordBlockHeader] = {};
    // The day of the write, converted once a second rather than once a record.
    static time_t dateSecond = -1;
    static uint16_t date = 0;
    time_t now = time(nullptr);
    if (now != dateSecond) {
        struct tm local {};
        localtime_r(&now, &local);
        date = FlushDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        dateSecond = now;
    }
    Put<uint16_t>(header, kBlockTagNative);
    Put<uint16_t>(header + 2, StoredRecordChecksum(p + kCachedRecordHeader, length, false));
    Put<uint16_t>(header + 4, date);
    Put<int32_t>(header + 6, ref.record * 256 + ref.table);
    Put<int32_t>(header + 10, length);
    p[0] = uint8_t((p[0] & ~1) | kRecordInWriteBuffer);
    VCacheWriteBuffer::Pending pending { 1, ref.table, ref.record, h };
    // A record takes whole allocation units: padded to them, records in consecutive
    // units leave in one write.
    OSErr err = round.manager->buffer->Add(ref.address, true, header, kRecordBlockHeader, p + kCachedRecordHeader,
                                           length, nullptr, 0, &pending);
    NoteError(round, err);
    gFlush.flushFreedBytes += GetCacheHandleBlockSize(h);
    UnlockCacheHandle(h);
    gCurrentObject = nullptr;
}

// Right after the records were collected: their handles hold.
void KeepBeforeRecords(Round& round, const std::vector<RecordRef>& refs)
{
    std::vector<std::pair<int32_t, int32_t>> ranges;
    ranges.reserve(refs.size());
    const int32_t block = DataBlockSize();
    for (const RecordRef& ref : refs)
        if (ref.handle != nullptr && ref.address > 0)
            ranges.emplace_back(ref.address,
                                RoundTo(kRecordBlockHeader + GetCacheHandleSize(ref.handle) - kCachedRecordHeader, block));
    KeepBeforeBatch(round, ranges);
}

void WriteChangedRecords(Round& round, bool sorted)
{
    int16_t tables = int16_t(TableEntries().size());
    if (sorted) {
        std::vector<RecordRef> batch;
        for (int16_t t = 1; t <= tables; ++t) {
            if (RecordCacheState().busyTable == t) {
                round.retry = true;
                continue;
            }
            CollectChangedRecords(t, batch);
        }
        SortByAddress(batch);
        const uint32_t collectedAt = gYields;
        KeepBeforeRecords(round, batch);
        if (round.stop)
            return;
        for (size_t i = 0; i < batch.size(); ++i) {
            WriteOneRecord(round, batch[i], collectedAt);
            if (i % 4 == 3)
                UpdateFlushProgress(round.manager);
        }
    } else {
        for (int16_t t = 1; t <= tables; ++t) {
            if (RecordCacheState().busyTable == t) {
                round.retry = true;
                continue;
            }
            std::vector<RecordRef> refs;
            CollectChangedRecords(t, refs);
            const uint32_t collectedAt = gYields;
            KeepBeforeRecords(round, refs);
            if (round.stop)
                break;
            for (const RecordRef& ref : refs) {
                WriteOneRecord(round, ref, collectedAt);
                UpdateFlushProgress(round.manager);
            }
        }
    }
    NoteError(round, round.manager->buffer->Flush());
}

// ---- phase 3: index pages -----------------------------------------------------------

struct PageRef {
    int32_t address;
    int16_t index;
    int32_t page;
};

void CollectWrittenPages(Round& round, std::vector<PageRef>& out)
{
    struct Context {
        Round* round;
        std::vector<PageRef>* out;
        int16_t index;
    };
    for (int16_t index : CachedIndexes()) {
        Context c { &round, &out, index };
        ForEachCachedIndexPage(
            index,
            [](int32_t page, Handle h, void* context) {
                Context* c = static_cast<Context*>(context);
                uint8_t* p = Bytes(h);
                if (!p[kPgWritten])
                    return;
                if (Get<int16_t>(p + kPgPins) != 0 || h == gCurrentObject) {
                    c->round->retry = true;
                    return;
                }
                c->out->push_back({ Get<int32_t>(p + kPgAddress), c->index, page });
            },
            &c);
    }
}

void WriteChangedPages(Round& round, bool sorted)
{
    if (!sorted && gPageWriteClaim) {
        round.retry = true;
        return;
    }
    std::vector<PageRef> pages;
    CollectWrittenPages(round, pages);
    if (sorted)
        std::stable_sort(pages.begin(), pages.end(),
                         [](const PageRef& a, const PageRef& b) { return uint32_t(a.address) < uint32_t(b.address); });
    else
        gPageWriteClaim = true;
    {
        std::vector<std::pair<int32_t, int32_t>> ranges;
        for (const PageRef& ref : pages)
            if (Handle h = FindCachedIndexPage(ref.page, ref.index, false); h != nullptr && ref.address > 0)
                ranges.emplace_back(ref.address, StoredPageBlocks(Get<int16_t>(Bytes(h) + kPgStoredSize)) * 512);
        KeepBeforeBatch(round, ranges);
        if (round.stop) {
            gPageWriteClaim = false;
            return;
        }
    }
    std::vector<uint8_t> stored;
    for (const PageRef& ref : pages) {
        Handle h = FindCachedIndexPage(ref.page, ref.index, false);
        if (h == nullptr || !Bytes(h)[kPgWritten])
            continue;
        if (IsPageCompact(h) && !ExpandIndexPage(h)) {
            NoteError(round, memFullErr);
            continue;
        }
        gCurrentObject = h;
        int32_t address = Get<int32_t>(Bytes(h) + kPgAddress);
        if (address < 1) {
            gCurrentObject = nullptr;
            continue;
        }
        // Both variants write the stored form, which is big-endian in every file; a page
        // that outgrew its blocks and could not move is not written over what follows.
        if (!EncodeStoredPageForItsBlocks(h, stored)) {
            gCurrentObject = nullptr;
            NoteError(round, kPageDamaged);
            continue;
        }
        Bytes(h)[kPgWritten] = 0;
        Bytes(h)[kPgFlags] |= kPageInWriteBuffer;
        VCacheWriteBuffer::Pending pending { 2, ref.index, ref.page, h };
        OSErr err = round.manager->buffer->Add(address, sorted, stored.data(), int32_t(stored.size()), nullptr, 0,
                                               nullptr, 0, &pending);
        NoteError(round, err);
        gFlush.flushFreedBytes += GetCacheHandleBlockSize(h);
        gCurrentObject = nullptr;
        UpdateFlushProgress(round.manager);
    }
    NoteError(round, round.manager->buffer->Flush());
    if (!sorted)
        gPageWriteClaim = false;
}

// ---- phases 4 to 7 ------------------------------------------------------------------

void WriteTables(Round& round, int32_t phase)
{
    VCacheWriteBuffer* buffer = round.manager->buffer;
    // Descriptors go straight to disk; the others may merge.
    bool mayBuffer = phase != 6;
    FlushWrite write = [buffer, mayBuffer](int32_t address, const void* bytes, int32_t count, bool bufferable) {
        return buffer->Add(address, bufferable && mayBuffer, bytes, count, nullptr, 0, nullptr, 0);
    };
    NoteError(round, gEngineDurability.WriteTables(phase, write));
    NoteError(round, buffer->Flush());
    if (round.manager->writeFailed)
        round.stop = true;
}

// A release of held writes that failed stops the flush as a failed write does.
void NoteTableWrites(Round& round, OSErr err)
{
    if (err == noErr)
        return;
    round.manager->writeFailed = true;
    NoteError(round, err);
}

void SettleFreed(bool complete)
{
    if (!complete)
        return;
    size_t n = std::min(gFreedReleasable, gFreed.size());
    std::vector<std::pair<int32_t, int32_t>> release(gFreed.begin(), gFreed.begin() + long(n));
    gFreed.erase(gFreed.begin(), gFreed.begin() + long(n));
    gFreedReleasable = 0;
    for (const auto& [address, bytes] : release)
        gEngineDurability.ReleaseDataBlocks(address, bytes);
}

bool AliveProcess(int16_t n)
{
    ProcessEntry* e = n > 0 ? ProcessEntryOf(n) : nullptr;
    return e != nullptr && e->alive;
}

void FlushWithWindow()
{
    VCacheManager manager;
    OpenFlushWindow(&manager);
    FlushCache(&manager);
    CloseFlushWindow(&manager);
}

} // namespace

CacheFlushGlobals& CacheFlush() { return gFlush; }

bool FlushHoldsTableWrites() { return gHeld.holding || !gHeld.writes.empty(); }

void ResetCacheFlush()
{
    gFlush = CacheFlushGlobals {};
    gHeld = HeldWrites {};
    gFreed.clear();
    gFreedReleasable = 0;
    gCurrentObject = nullptr;
    gPageWriteClaim = false;
    gFlushingProcess = 0;
}

void MarkCacheDirty() { gFlush.cacheDirty = 1; }

CacheWriteCalls& TheCacheWriteCalls()
{
    static CacheWriteCalls calls;
    return calls;
}

// ---- the write buffer -----------------------------------------------------------------

VCacheManager::VCacheManager() = default;
VCacheManager::~VCacheManager()
{
    delete buffer;
    buffer = nullptr;
}

VCacheWriteBuffer::VCacheWriteBuffer(VCacheManager* owner, int32_t capacity) : fOwner(owner), fBlock(DataBlockSize())
{
    if (capacity > 0) {
        fBuffer = static_cast<uint8_t*>(std::malloc(size_t(capacity)));
        fCapacity = fBuffer != nullptr ? capacity : 0;
    }
}

VCacheWriteBuffer::~VCacheWriteBuffer()
{
    Flush();
    std::free(fBuffer);
}

void VCacheWriteBuffer::Settle(bool failed)
{
    for (const Pending& p : fPending) {
        if (p.kind == 1) {
            if (CachedRecordAt(p.owner, p.number) != p.handle)
                continue;
            uint8_t* bytes = Bytes(p.handle);
            bytes[0] = uint8_t(bytes[0] & ~kRecordInWriteBuffer);
            if (failed) {
                bytes[0] |= 1;
                RecordCacheState().hasChangedRecords = true;
                gFlush.cacheDirty = 1;
            }
        } else {
            if (FindCachedIndexPage(p.number, p.owner, false) != p.handle)
                continue;
            uint8_t* bytes = Bytes(p.handle);
            bytes[kPgFlags] = uint8_t(bytes[kPgFlags] & ~kPageInWriteBuffer);
            if (failed) {
                bytes[kPgWritten] = 1;
                gFlush.cacheDirty = 1;
            }
        }
    }
    fPending.clear();
}

OSErr VCacheWriteBuffer::Flush()
{
    OSErr err = noErr;
    if (fUsed > 0)
        err = WriteDataBlocks(fAddress, 0, fBuffer, fUsed);
    fUsed = 0;
    Settle(err != noErr);
    NoteFailure(err);
    return err;
}

void VCacheWriteBuffer::NoteFailure(OSErr err)
{
    if (err == noErr || fOwner == nullptr)
        return;
    fOwner->writeFailed = true;
    if (gFlush.flushError == 0)
        gFlush.flushError = err;
}

OSErr VCacheWriteBuffer::Add(int32_t address, bool bufferable, const void* head, int32_t headLength,
                             const void* body, int32_t bodyLength, const void* tail, int32_t tailLength,
                             const Pending* item)
{
    int32_t length = headLength + bodyLength + tailLength;
    int32_t total = RoundTo(length, fBlock);
    if (bufferable && total <= fCapacity) {
        bool follows = fUsed > 0 && uint32_t(address) == uint32_t(fAddress) + uint32_t(fUsed) &&
                       (address & 0x3F) == (fAddress & 0x3F) && fUsed + total <= fCapacity;
        if (!follows) {
            if (OSErr err = Flush(); err != noErr) {
                if (item != nullptr) {
                    fPending.push_back(*item);
                    Settle(true);
                }
                return err;
            }
            fAddress = address;
        }
        uint8_t* p = fBuffer + fUsed;
        if (headLength > 0)
            std::memcpy(p, head, size_t(headLength));
        if (bodyLength > 0)
            std::memcpy(p + headLength, body, size_t(bodyLength));
        if (tailLength > 0)
            std::memcpy(p + headLength + bodyLength, tail, size_t(tailLength));
        std::memset(p + length, 0, size_t(total - length));
        fUsed += total;
        if (item != nullptr)
            fPending.push_back(*item);
        return noErr;
    }
    OSErr err = Flush();
    if (err == noErr && headLength > 0)
        err = WriteDataBlocks(address, 0, head, headLength);
    if (err == noErr && bodyLength > 0)
        err = WriteDataBlocks(address, headLength, body, bodyLength);
    if (err == noErr && tailLength > 0)
        err = WriteDataBlocks(address, headLength + bodyLength, tail, tailLength);
    // An item of whole blocks takes its padding with it, as it would through the buffer.
    if (err == noErr && bufferable && total > length) {
        std::vector<uint8_t> padding(size_t(total - length), 0);
        err = WriteDataBlocks(address, length, padding.data(), total - length);
    }
    if (item != nullptr) {
        fPending.push_back(*item);
        Settle(err != noErr);
    }
    NoteFailure(err);
    return err;
}

// ---- writes ---------------------------------------------------------------------------

int32_t RoundToDataBlock(int32_t length)
{
    int32_t block = gDataFile.SegmentBlockSize(0);
    if (block <= 0)
        block = 512;
    return (length + block - 1) / block * block;
}

OSErr WriteDataBlocks(int32_t address, int32_t offset, const void* data, int32_t length)
{
    int32_t segment = address & 0x3F;
    if (segment >= int32_t(gDataFile.segments.size()) || gDataFile.segments[size_t(segment)].refNum < 0)
        return eofErr;
    int fd = TbFileNativeHandle(gDataFile.segments[size_t(segment)].refNum);
    if (fd < 0)
        return eofErr;
    int64_t position = int64_t(uint32_t(address) & ~0x3Fu) + offset;
    // What the last complete flush left there is kept first, so that a crash now
    // cannot leave half of this flush: synced now, or before the held writes leave.
    if (OSErr err = SaveBeforeWrite(address, position, length, fd, gDataFile.segments[size_t(segment)].path,
                                    !gHeld.holding);
        err != noErr) {
        SetLastError(err);
        return err;
    }
    gFlush.bytesWrittenTotal += length;
    gFlush.anythingWritten = 1;
    if (length >= kUnbufferedWriteBytes)
        ++gFlush.directWrites;
    if (gHeld.holding) {
        // Behind the others, even where nothing needed keeping: writes to one place
        // keep their order.
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        gHeld.writes.push_back({ fd, position, std::vector<uint8_t>(bytes, bytes + length) });
        gHeld.bytes += length;
        OSErr err = noErr;
        if (gHeld.bytes > kHeldBytesLimit)
            err = ReleaseHeldWrites();
        SetLastError(err);
        return err;
    }
    auto write = TheCacheWriteCalls().write ? TheCacheWriteCalls().write : PwriteAll;
    OSErr err = write(fd, data, length, position);
    SetLastError(err);
    return err;
}

OSErr WriteFileCounted(const void* buffer, int32_t count, int16_t refNum)
{
    gFlush.bytesWrittenTotal += count;
    gFlush.anythingWritten = 1;
    return WriteFileChecked(buffer, count, refNum);
}

OSErr FlushOpenVolumes()
{
    OSErr result = noErr;
    for (const DataSegment& segment : gDataFile.segments) {
        // The data and what finding it needs (the length); not the times.
        int fd = TbFileNativeHandle(segment.refNum);
        if (fd >= 0 && fdatasync(fd) != 0)
            result = -36;
    }
    SetLastError(result);
    return result;
}

uint16_t FlushDate(int year, int month, int day)
{
    return uint16_t((year % 128) | ((month & 0xF) << 7) | ((day & 0x1F) << 11));
}

bool DatabaseIsOpen()
{
    if (gEngineDurability.DatabaseOpen)
        return gEngineDurability.DatabaseOpen();
    return !gDataFile.segments.empty();
}

uint32_t FlushPeriodTicks()
{
    int32_t stored = gEngineDurability.FlushPeriod();
    return uint32_t(std::max(stored, kMinimumFlushPeriod));
}

void UpdateFlushProgress(VCacheManager* manager)
{
    uint32_t now = TbTicksGet();
    uint32_t gap = uint32_t(std::clamp<int32_t>(gEngineDurability.FlushProgressTicks() + 4, 1, 30));
    if (now - manager->lastProgress > gap || now - manager->startTicks < 600) {
        if (now - manager->lastProgress > gap) {
            if (manager->buffer != nullptr)
                manager->buffer->Flush();
            YieldOnce();
            if (manager->windowShown)
                gEngineDurability.DrawFlushPicture();
        }
        manager->lastProgress = now;
    }
    if (manager->windowShown && gEngineDurability.FlushStatisticsOn() && now - manager->lastStatistics >= 61) {
        manager->lastStatistics = now;
        gEngineDurability.DrawFlushStatistics(FlushStatisticsLines(*manager, now));
    }
}

void OpenFlushWindow(VCacheManager* manager)
{
    manager->windowShown = gEngineDurability.ShowFlushWindow() && gEngineDurability.OpenFlushWindow();
    if (manager->windowShown)
        gEngineDurability.DrawFlushPicture();
}

void CloseFlushWindow(VCacheManager* manager)
{
    if (manager->windowShown)
        gEngineDurability.CloseFlushWindow();
    manager->windowShown = false;
}

std::vector<std::string> FlushStatisticsLines(const VCacheManager& manager, uint32_t now)
{
    Str255 phase;
    TbStringListGetItem(phase, kFlushPhaseNames, manager.phase);
    uint32_t ticks = std::max<uint32_t>(1, now - manager.startTicks);
    int64_t bytes = gFlush.bytesWrittenTotal;
    return { std::string(reinterpret_cast<const char*>(phase + 1), phase[0]),
             "\tFlushed: " + std::to_string(bytes), "\tBytes/s: " + std::to_string(bytes * 60 / ticks) };
}

// ---- the flush --------------------------------------------------------------------

int32_t FlushCache(VCacheManager* manager)
{
    manager->backoff = 1;
    if (!gFlush.cacheDirty || gFlush.flushRunning)
        return ++gFlush.flushCount;
    int16_t savedSegment = gDataFile.currentSegment;
    int16_t savedRef = gDataFile.currentRefNum;
    manager->startTicks = manager->lastProgress = TbTicksGet();
    manager->buffer = new VCacheWriteBuffer(manager, manager->bufferCapacity);
    gFlush.currentCacheFlush = manager;
    gFlush.flushRunning = true;
    gFlushingProcess = CurrentProcessNumber();
    if (gEngineDurability.DataLogActive())
        gEngineDurability.WriteLogEntry(9, 0);
    gFlush.bytesWrittenTotal = 0;
    Round round { manager };
    // Nothing is written unless the file says a flush is under way, one that keeps
    // what it overwrites (an open puts that back when the flush never ended).
    bool marked = SetDataFileState(5, kUndoFlushState) == noErr;
    if (!marked) {
        round.stop = true;
        gFlush.flushError = int16_t(LastError());
    }
    bool sorted = gFlush.flushSortedWrites != 0;
    while (marked) {
        gFlush.anythingWritten = 0;
        gFlush.cacheDirty = 0;
        gFlush.flushError = 0;
        round.retry = false;
        round.stop = false;
        manager->phase = 1;
        WriteEraseLists(round, sorted);
        manager->phase = 2;
        WriteChangedRecords(round, sorted);
        round.stop = round.stop || manager->writeFailed;
        if (!round.stop) {
            manager->phase = 3;
            WriteChangedPages(round, sorted);
            round.stop = round.stop || manager->writeFailed;
        }
        HoldWrites(true);
        if (!round.stop) {
            gFreedReleasable = gFreed.size();
            manager->phase = 4;
            WriteTables(round, 4);
        }
        for (int32_t phase = 5; phase <= 6 && !round.stop; ++phase) {
            manager->phase = int16_t(phase);
            WriteTables(round, phase);
        }
        manager->phase = 7;
        WriteTables(round, 7);
        round.stop = round.stop || manager->writeFailed;
        // The headers may join the tables' writes only when nothing comes between:
        // another round, or a yield, lets others read the file.
        if (round.stop || gFlush.cacheDirty || round.retry)
            NoteTableWrites(round, HoldWrites(false));
        if (!gFlush.anythingWritten)
            gFlush.flushSignal = true;
        if (round.retry && !gFlush.cacheDirty)
            YieldOnce();
        SetLastError(gFlush.flushError);
        if (manager->backoff < 60)
            manager->backoff *= 2;
        // A failed write ends the flush: what it could not write stays marked for the
        // next one, instead of being tried again at once.
        if (round.stop || !(gFlush.cacheDirty || round.retry))
            break;
    }
    int16_t error = gFlush.flushError;
    // The headers describe the data: they follow it only once it is on the disk.
    if (OSErr err = manager->buffer->Flush(); err != noErr || manager->writeFailed) {
        round.stop = true;
        error = error ? error : (err ? err : gFlush.flushError);
    }
    if (marked && !round.stop) {
        int16_t keep = gFlush.anythingWritten;
        manager->phase = 8;
        Round headers { manager };
        WriteTables(headers, 8);
        NoteTableWrites(headers, HoldWrites(false));
        gFlush.anythingWritten = keep;
        if (headers.stop) {
            round.stop = true;
            error = gFlush.flushError;
        }
    }
    if (OSErr err = HoldWrites(false); err != noErr) {
        round.stop = true;
        error = error ? error : err;
    }
    // Everything on the disk, then the kept bytes go: from here a crash leaves this
    // flush's state, before it the previous one.
    if (marked && !round.stop) {
        if (OSErr err = FlushOpenVolumes(); err != noErr) {
            round.stop = true;
            error = err;
        }
    }
    if (marked && !round.stop) {
        if (OSErr err = EndFlushUndo(true); err != noErr) {
            round.stop = true;
            error = err;
        }
    }
    SettleFreed(marked && !round.stop);
    // What a stopped flush could not write waits for the next one, tables included
    // (their marks stay without marking the cache).
    if (marked && round.stop)
        gFlush.cacheDirty = 1;
    delete manager->buffer;
    manager->buffer = nullptr;
    gFlush.flushRunning = false;
    gFlushingProcess = 0;
    if (gEngineDurability.DataLogActive())
        gEngineDurability.WriteLogEntry(10, 0);
    if (marked)
        SetDataFileState(0, -1);
    gDataFile.currentSegment = savedSegment;
    gDataFile.currentRefNum = savedRef;
    manager->phase = 0;
    manager->backoff = 0;
    gFlush.currentCacheFlush = nullptr;
    gFlush.flushError = error;
    SetLastError(error);
    return ++gFlush.flushCount;
}

void WakeCacheManager()
{
    int16_t manager = Sched().cacheManagerProcess;
    if (manager != 0 && AliveProcess(manager))
        DelayProcess(manager, 0);
}

void RequestCacheFlush(bool now)
{
    // The cache manager asking itself cannot wait for itself.
    if (!now && InProcess() && CurrentProcessNumber() == Sched().cacheManagerProcess)
        now = true;
    if (now) {
        // A flush under way may have passed what changed since it began: it ends
        // first, then this one writes the rest, so that the caller's changes are on
        // the disk when this returns. The flushing process itself cannot wait.
        if (gFlush.flushRunning) {
            if (!InProcess() || CurrentProcessNumber() == gFlushingProcess)
                return;
            // (A flushing process killed meanwhile never ends its flush.)
            while (gFlush.flushRunning && DatabaseIsOpen() && AliveProcess(gFlushingProcess))
                YieldProcess();
        }
        if (!gFlush.cacheDirty || gFlush.flushRunning)
            return;
        VCacheManager manager;
        FlushCache(&manager);
        return;
    }
    if (!gFlush.cacheDirty)
        return;
    int16_t manager = Sched().cacheManagerProcess;
    if (manager == 0 || !AliveProcess(manager))
        return;
    DelayProcess(manager, 0);
    if (DatabaseIsOpen())
        gFlush.lastFlushTicks = TbTicksGet() - FlushPeriodTicks() - 5000u;
    if (!InProcess())
        return;
    // The waits end too when the manager or the flushing process is gone.
    int32_t before = gFlush.flushCount;
    while (!gFlush.flushRunning && gFlush.flushCount == before && gFlush.cacheDirty && DatabaseIsOpen() &&
           AliveProcess(manager))
        YieldProcess();
    while (gFlush.flushRunning && DatabaseIsOpen() && AliveProcess(gFlushingProcess))
        YieldProcess();
}

void ThrottleDuringFlush()
{
    VCacheManager* m = gFlush.currentCacheFlush;
    if (m == nullptr || m->backoff == 0 || !InProcess())
        return;
    DelayProcess(CurrentProcessNumber(), m->backoff);
    YieldProcess();
}

void NoteFreedBlocks(int32_t address, int32_t count) { NoteFreedBytes(address, count * 512); }

void NoteFreedBytes(int32_t address, int32_t bytes)
{
    // Units given since the last complete flush are in none of its tables: they go
    // back at once (an index page that moves again and again reuses them).
    if (AllocatedSinceLastFlush(address, RoundToDataBlock(bytes))) {
        gEngineDurability.ReleaseDataBlocks(address, bytes);
        gFlush.cacheDirty = 1;
        return;
    }
    gFreed.emplace_back(address, bytes);
    gFlush.cacheDirty = 1;
}

size_t PendingFreedBlocks() { return gFreed.size(); }

Handle CacheObjectBeingWritten() { return gCurrentObject; }

// ---- the cache-manager process ----------------------------------------------------------

void CacheManagerCheck()
{
    ApplicationFlags& flags = AppFlags();
    bool open = DatabaseIsOpen();
    uint32_t now = TbTicksGet();
    if (open && now - gFlush.lastFlushTicks > FlushPeriodTicks()) {
        if (gFlush.cacheDirty && !gFlush.flushRunning)
            FlushWithWindow();
        gFlush.flushSignal = true;
        gFlush.lastFlushTicks = TbTicksGet();
    }
    if (!AliveProcess(gFlush.indexingProcess))
        gFlush.indexingProcess = 0;
    if (gFlush.indexingProcess == 0 && !Sched().quitAll && open && !flags.sessionEnding &&
        gEngineDurability.IndexingProcess != nullptr && gEngineDurability.IndexRequestsQueued()) {
        Str255 name;
        TbStringListGetItem(name, kProcessNamesList, kIndexingNameItem);
        if (name[0] == 0) {
            static const char kName[] = "Indexing";
            name[0] = uint8_t(sizeof kName - 1);
            std::memcpy(name + 1, kName, sizeof kName - 1);
        }
        int16_t n = LaunchProcess(gEngineDurability.IndexingProcess, 1, 32768, name, false, kProcessTypeDefault);
        if (n != 0)
            SetProcessType(n, kProcessTypeEngineChild);
        gFlush.indexingProcess = AliveProcess(n) ? n : 0;
    }
    gEngineDurability.ReloadBackupSettingsIfChanged();
    if (!Sched().quitAll && open && !gEngineDurability.BackupRunning() && gEngineDurability.BackupSchedulerExists() &&
        !flags.sessionEnding && !AliveProcess(gFlush.backupProcess) && gEngineDurability.IsBackupDue()) {
        int32_t skipped = gEngineDurability.SkippedBackups();
        bool changed = gFlush.flushCount != gFlush.flushCountAtBackup || gFlush.cacheDirty;
        if (skipped == 0 || changed || gEngineDurability.BackupRequested()) {
            gEngineDurability.ResetBackupRequest();
            gFlush.flushCountAtBackup = gFlush.flushCount;
            static const unsigned char kBackupName[] = "\x0D" "BackupProcess";
            if (gEngineDurability.BackupProcess != nullptr) {
                int16_t n = LaunchProcess(gEngineDurability.BackupProcess, 1, 65536, kBackupName, false,
                                          kProcessTypeDefault);
                gFlush.backupProcess = AliveProcess(n) ? n : 0;
            }
            if (skipped != 0)
                gEngineDurability.SetSkippedBackups(1);
        } else {
            gEngineDurability.SetSkippedBackups(skipped + 1);
        }
    }
}

void CacheManagerProcess()
{
    YieldOnce();
    ApplicationFlags& flags = AppFlags();
    for (;;) {
        CacheManagerCheck();
        // Asleep in the scheduler's delay: a flush request or a quit wakes it.
        DelayProcess(CurrentProcessNumber(), kCacheManagerDelay);
        YieldOnce();
        if (Sched().quitAll) {
            if (DatabaseIsOpen() && gFlush.cacheDirty)
                FlushWithWindow();
            if (flags.closingStage)
                break;
        }
    }
    if (TheApplicationHooks().cleanUpEndingProcess)
        TheApplicationHooks().cleanUpEndingProcess();
    Sched().cacheManagerProcess = 0;
    EndCurrentProcess();
}
