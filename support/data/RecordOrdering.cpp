// Record ordering, the bit-set iterator, the batch reader and field values.
#include "support/data/RecordOrdering.h"

#include "support/services/ShellServices.h"
#include "support/services/DataFileServices.h"
#include "framework/services/CacheServices.h"
#include "support/services/RuntimeServices.h"
#include "framework/services/StorageServices.h"
#include "framework/text/IndexedStrings.h"
#include "framework/formats/NumberTexts.h"
#include "host/Extended80.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"
#include "toolbox/Reals.h"

#include <cstdlib>
#include <cstring>
#include <utility>

// How many records ahead a walk over a list asks for the cached records it reads
// (far enough for a memory read at a million records).
constexpr int32_t kPrefetchDistance = 32;

namespace {

// Counted in entries of two bytes, so the run list grows by 200 bytes at a time.
constexpr int32_t kRunListGrowth = 100;
// The largest run or skip that a signed 16-bit entry can hold.
constexpr int32_t kLongestRunEntry = 32767;
constexpr int32_t kBatchLimit = 1024;
// Tried from the largest down; the first that can be allocated becomes the read buffer.
constexpr int32_t kBufferSizes[] = { 128 * 1024, 64 * 1024, 32 * 1024 };
constexpr int16_t kImageCopyKind = 2;
constexpr int32_t kMaxFields = 512;

// Selections and images may be blocks of the engine's cache heap or system handles.
int32_t HandleSize(Handle h) { return gCacheServices.GetCacheHandleSize(h); }

bool IsCached(int16_t table, int32_t record) { return gCacheServices.LookupCachedRecord(table, record) != nullptr; }

// A private copy of an image in the cache heap.
Handle CopyRecordImage(Handle image, int32_t size)
{
    // The copy belongs to the caller. It is null when the heap has no room, and callers pass that
    // on as a missing image.
    Handle copy = gCacheServices.NewCacheHandle(size, kImageCopyKind);
    if (copy != nullptr && size > 0)
        std::memcpy(*copy, *image, size_t(size));
    return copy;
}

// A record image (a cached record, not yet changed nor used) of a stored record read
// from the block at `address`.
Handle ImageOfRecord(const uint8_t* record, int32_t length, int32_t address)
{
    // The image is kRecordImageRecord bytes of the image's own data followed by the record's
    // bytes. The caller owns it until a cache accepts it.
    Handle image = gCacheServices.NewCacheHandle(kRecordImageRecord + length, kImageCopyKind);
    if (image == nullptr)
        return nullptr;
    auto* p = reinterpret_cast<uint8_t*>(*image);
    p[0] = 0;
    p[1] = 0;
    std::memcpy(p + kRecordImageAddress, &address, 4);
    std::memcpy(p + kRecordImageRecord, record, size_t(length));
    return image;
}

uint16_t Word(const uint8_t* p)
{
    uint16_t w;
    std::memcpy(&w, p, 2);
    return w;
}

int32_t RoundUp(int32_t size, int32_t block)
{
    if (block <= 1)
        return size;
    // 1000 bytes in blocks of 512 give 1511 / 512 = 2 blocks, that is 1024. The 64-bit sum cannot
    // overflow, and a result past the 32-bit range is cut to its maximum.
    int64_t rounded = (int64_t(size) + block - 1) / block * block;
    return rounded > INT32_MAX ? INT32_MAX : int32_t(rounded);
}

// Keeps the low 32 bits, so a number outside the range wraps instead of being clamped: 4294967297
// becomes 1.
int32_t TruncateToLong(double value) { return int32_t(uint32_t(uint64_t(RealTruncToInt64(value)))); }

} // namespace

// A quicksort in place, with both bounds inclusive. Keys, records and the optional permutation are
// swapped together, so an index means the same record in all of them. Records with equal keys may
// change their order.
void SortRecordsByKey(int32_t* records, int32_t* keys, int32_t* permutation, int32_t first, int32_t last)
{
    // The smaller part is sorted by recursion and the larger by the loop, so that
    // the depth stays logarithmic on a fiber's small stack.
    while (first < last) {
        // The middle key splits input that is already sorted evenly, and the subtraction keeps the
        // index from overflowing.
        int32_t pivot = keys[first + (last - first) / 2];
        int32_t i = first, j = last;
        while (i <= j) {
            // Both scans also stop at keys equal to the pivot, so that long runs of equal keys are
            // still divided in two.
            while (i <= last && keys[i] < pivot)
                ++i;
            while (j >= first && keys[j] > pivot)
                --j;
            if (i <= j) {
                std::swap(keys[i], keys[j]);
                std::swap(records[i], records[j]);
                if (permutation != nullptr)
                    std::swap(permutation[i], permutation[j]);
                ++i;
                --j;
            }
        }
        // Here first..j holds keys up to the pivot and i..last keys from it on. Keys 5, 1, 4 with
        // pivot 1 become 1, 5, 4 with i = 1 and j = 0: the left part is done and the loop goes on
        // with 5, 4.
        if (j - first < last - i) {
            if (first < j)
                SortRecordsByKey(records, keys, permutation, first, j);
            first = i;
        } else {
            if (i < last)
                SortRecordsByKey(records, keys, permutation, i, last);
            last = j;
        }
    }
}

void OrderRecordsForReading(int16_t table, Handle records, int32_t count, Handle* permutation)
{
    // This return and the next leave *permutation as the caller set it, so a caller that passes
    // one gives it a value beforehand.
    if (gShellServices.OrderingStopFlag())
        return;
    if (records == nullptr || count <= 0 || int64_t(count) * 4 > HandleSize(records))
        return;
    if (permutation != nullptr) {
        *permutation = TbHandleNew(count * 4);
        if (*permutation == nullptr)
            return;
        // Starts as the identity. Afterwards entry k is the index that the record now at k had
        // before: if records 70, 20 become 20, 70, the entries are 1, 0.
        auto* entries = reinterpret_cast<int32_t*>(**permutation);
        for (int32_t i = 0; i < count; ++i)
            entries[i] = i;
    }
    Handle keyHandle = TbHandleNew(count * 4);
    int32_t* keys = nullptr;
    if (keyHandle != nullptr) {
        TbHandleLock(keyHandle);
        keys = reinterpret_cast<int32_t*>(*keyHandle);
    } else {
        // A second source of memory when no handle can be had. Whether keyHandle is null decides
        // at the end how the keys are released.
        keys = static_cast<int32_t*>(std::malloc(size_t(count) * 4));
    }
    if (keys == nullptr) {
        // No record has been moved yet, so dropping the permutation leaves the caller with the
        // original order and a null handle.
        if (permutation != nullptr) {
            TbHandleDispose(*permutation);
            *permutation = nullptr;
        }
        return;
    }
    uint8_t state = TbHandleGetState(records);
    TbHandleLock(records);
    // A cache-heap selection cannot be locked from here, and looking records up may
    // move it: its block is read afresh after each look-up.
    auto numbers = [records] { return reinterpret_cast<int32_t*>(*records); };
    int32_t* order = nullptr;
    uint8_t orderState = 0;
    if (permutation != nullptr) {
        orderState = TbHandleGetState(*permutation);
        TbHandleLock(*permutation);
        order = reinterpret_cast<int32_t*>(**permutation);
    }

    int32_t i = 0, j = count - 1;
    // Brings the cached records to the front. Those below i are cached, those above j are not, and
    // each step settles one record, so the loop ends after `count` look-ups.
    while (i <= j) {
        if (IsCached(table, numbers()[j])) {
            std::swap(numbers()[i], numbers()[j]);
            if (order != nullptr)
                std::swap(order[i], order[j]);
            ++i;
        } else {
            --j;
        }
    }
    // Cached records need no read and get no key; that is why both this loop and the sort start at
    // i.
    for (int32_t k = i; k < count; ++k) {
        int32_t size = 0;
        keys[k] = gDataFile.ReadRecordAddress(numbers()[k], table, &size);
    }
    SortRecordsByKey(numbers(), keys, order, i, count - 1);

    // The earlier state is put back instead of simply unlocking, so a handle the caller had locked
    // stays locked.
    TbHandleSetState(records, state);
    if (permutation != nullptr)
        TbHandleSetState(*permutation, orderState);
    if (keyHandle != nullptr)
        TbHandleDispose(keyHandle);
    else
        std::free(keys);
}

// --- BitSetRecordIterator -------------------------------------------------------------

BitSetRecordIterator::BitSetRecordIterator(int16_t table, Handle bits) : fTable(table), fBits(bits)
{
    // The walk ends at the shorter of the two: 16 bytes hold 128 bits, but with 100 records the
    // limit is 100. A null bit set selects nothing. The handle is only borrowed and has to outlive
    // the iterator.
    int64_t bitCount = bits != nullptr ? int64_t(HandleSize(bits)) * 8 : 0;
    int64_t records = gDataFile.RecordCount(table);
    int64_t limit = bitCount < records ? bitCount : records;
    fLimit = limit < 0 ? 0 : int32_t(limit);
}

BitSetRecordIterator::~BitSetRecordIterator()
{
    if (fRuns != nullptr)
        TbHandleDispose(fRuns);
}

int32_t BitSetRecordIterator::CountSelected() const
{
    int32_t count = 0;
    // Bits count from the low end of each byte: record 10 is bit 2 of byte 1.
    for (int32_t r = 0; r < fLimit; ++r)
        count += ((*fBits)[r / 8] >> (r % 8)) & 1;
    return count;
}

bool BitSetRecordIterator::AppendEntry(int16_t entry)
{
    if (fRuns == nullptr) {
        fRuns = TbHandleNew(kRunListGrowth * 2);
        if (fRuns == nullptr)
            return false;
    } else if ((fRunCount + 1) * 2 > TbHandleGetSize(fRuns)) {
        // If growing fails, fRunCount is unchanged and the entries already written stay valid.
        TbHandleSetSize(fRuns, TbHandleGetSize(fRuns) + kRunListGrowth * 2);
        if (TbMemErrorGet() != noErr)
            return false;
    }
    std::memcpy(*fRuns + fRunCount * 2, &entry, 2);
    ++fRunCount;
    return true;
}

// Records must come in ascending order. They are kept as runs: a negative entry skips that many
// records, a positive one stands for that many in succession. Noting 3, 4 and 9 gives -3, 2, -4,
// 1.
bool BitSetRecordIterator::Note(int32_t record)
{
    int32_t savedCount = fRunCount;
    int32_t gap = record - fNextUnnoted;
    bool ok = true;
    while (ok && gap > 0) {
        // A wide gap takes several entries: 40000 becomes -32767 and -7233.
        int32_t skip = gap > kLongestRunEntry ? kLongestRunEntry : gap;
        ok = AppendEntry(int16_t(-skip));
        gap -= skip;
    }
    if (ok) {
        int16_t last = 0;
        // A skip just written, or an empty list, means that a new run begins. Otherwise the last
        // entry is the run that ended at the record before, and it grows by one unless it is full.
        if (fRunCount > savedCount || fRunCount == 0) {
            ok = AppendEntry(1);
        } else {
            std::memcpy(&last, *fRuns + (fRunCount - 1) * 2, 2);
            if (last > 0 && last < kLongestRunEntry) {
                ++last;
                std::memcpy(*fRuns + (fRunCount - 1) * 2, &last, 2);
            } else {
                ok = AppendEntry(1);
            }
        }
    }
    if (!ok) {
        fRunCount = savedCount; // the entries written for it are taken back
        return false;
    }
    // Moved only on success. After a failure the next gap also covers this record, which the
    // caller delivers at once and which therefore must not come up again in the second pass.
    fNextUnnoted = record + 1;
    return true;
}

// Walks the selection twice. The first pass returns the records found in the cache and notes the
// others; the second plays the notes back. The fields keep the place between calls, so each call
// yields one record, and -1 once both passes are through.
int32_t BitSetRecordIterator::NextCachedFirst(Handle* cached)
{
    if (cached != nullptr)
        *cached = nullptr;
    while (!fSecondPass && fNext < fLimit) {
        int32_t record = fNext++;
        if ((((*fBits)[record / 8] >> (record % 8)) & 1) == 0)
            continue;
        Handle image = gCacheServices.LookupCachedRecord(fTable, record);
        if (image != nullptr) {
            if (cached != nullptr)
                *cached = image;
            return record;
        }
        if (!Note(record))
            return record; // no room to note it: read it now
    }
    fSecondPass = true;
    // Reads entries until a run turns up. For -3, 2, -4, 1 the position goes to 3, yields 3 and 4,
    // skips from 5 to 9 and yields 9. An empty list ends here before the null run handle is
    // touched.
    while (fRunLeft == 0) {
        if (fRunIndex >= fRunCount)
            return -1;
        int16_t entry;
        std::memcpy(&entry, *fRuns + fRunIndex * 2, 2);
        ++fRunIndex;
        if (entry < 0)
            fRunRecord += -entry;
        else
            fRunLeft = entry;
    }
    --fRunLeft;
    // The second pass does no look-up, so *cached stays null even if the record has entered the
    // cache since the first.
    return fRunRecord++;
}

// --- RecordReader -------------------------------------------------------------------

RecordReader::RecordReader(int16_t table, Handle bits) : fTable(table)
{
    // Owned by the reader and deleted with it, unlike the bit set or the record list, which are
    // borrowed.
    fIterator = new BitSetRecordIterator(table, bits);
    Setup(fIterator->CountSelected());
}

RecordReader::RecordReader(int16_t table, Handle records, int32_t count) : fTable(table), fRecords(records)
{
    int32_t available = records != nullptr ? HandleSize(records) / 4 : 0;
    // The count is cut to the entries the handle really holds, and a negative one reads as 0.
    fCount = count < 0 ? 0 : (count > available ? available : count);
    Setup(fCount);
}

void RecordReader::Setup(int32_t selected)
{
    // All sizes may fail. The buffer size then counts as 0, and records outside the cache are
    // delivered without an image.
    for (int32_t size : kBufferSizes) {
        fBuffer = TbHandleNew(size);
        if (fBuffer != nullptr)
            break;
    }
    // How many records read here may be added to the cache. Of 500 selected, all 500 may be when
    // the cache has enough room, otherwise 100, so that a long walk does not push out too much.
    fAllowance = gCacheServices.CacheFreeRoom() > gCacheServices.CacheRoomThreshold() ? selected : selected / 5;
}

RecordReader::~RecordReader()
{
    delete fIterator;
    if (fBuffer != nullptr)
        TbHandleDispose(fBuffer);
}

int32_t RecordReader::GetBufferSize() const { return fBuffer != nullptr ? TbHandleGetSize(fBuffer) : 0; }

int32_t RecordReader::NextCandidate(Handle* cached)
{
    *cached = nullptr;
    // A record already taken from the walk that could not join the last batch. It comes before
    // anything new, so none is lost, and is looked up again because the cache may have changed in
    // the meantime.
    if (fPending != -1) {
        int32_t record = std::exchange(fPending, -1);
        *cached = gCacheServices.LookupCachedRecord(fTable, record);
        return record;
    }
    if (fIterator != nullptr)
        return fIterator->NextCachedFirst(cached);
    if (fIndex >= fCount)
        return -1;
    int32_t record;
    std::memcpy(&record, *fRecords + fIndex * 4, 4);
    // The record some steps on is asked for now: a walk over many cached records
    // otherwise waits for memory at every one.
    if (fIndex + kPrefetchDistance < fCount) {
        int32_t ahead;
        std::memcpy(&ahead, *fRecords + (fIndex + kPrefetchDistance) * 4, 4);
        gCacheServices.PrefetchCachedRecord(fTable, ahead);
    }
    ++fIndex;
    *cached = gCacheServices.LookupCachedRecord(fTable, record);
    return record;
}

int32_t RecordReader::DeliverCached(int32_t record, Handle cached, Handle* image)
{
    // The first cached image is lent without copying, and currentRecord marks it as taken. While
    // it is out, further ones are copied. ReleaseRecordImage tells the two cases apart by that
    // field.
    if (gCacheServices.currentRecord == nullptr) {
        gCacheServices.currentRecord = cached;
        *image = cached;
    } else {
        *image = CopyRecordImage(cached, HandleSize(cached));
    }
    return record;
}

// Returns the next record number, or -1 at the end. A null image with a valid number means that
// the record could not be supplied; the walk goes on. Each image is to be given back through
// ReleaseRecordImage.
int32_t RecordReader::NextRecordRead(Handle* image)
{
    *image = nullptr;
    // The rest of the last batch is handed out before any new record is fetched.
    if (fBatchNext < fBatch.size())
        return Deliver(fBatch[fBatchNext++], image);
    fBatch.clear();
    fBatchNext = 0;
    fBatchFailed = false;

    Handle cached = nullptr;
    int32_t record = NextCandidate(&cached);
    if (record < 0)
        return -1;
    if (cached != nullptr)
        return DeliverCached(record, cached, image);

    int32_t size = 0;
    int32_t address = gDataFile.ReadRecordAddress(record, fTable, &size);
    int32_t bufferSize = GetBufferSize();
    // No stored data for this record: its number is still returned, without an image.
    if (address < 0 || size <= 0)
        return record;
    // Records take up whole blocks in the file, so the rounded size also tells where a directly
    // following record would begin.
    int32_t rounded = RoundUp(size, gDataFile.SegmentBlockSize(address & 63));
    if (rounded > bufferSize)
        return record; // too large for the buffer: no image
    fBatch.push_back({ record, 0, size, address });
    int32_t total = rounded;
    int64_t nextAddress = int64_t(address) + rounded;
    for (;;) {
        Handle nextCached = nullptr;
        int32_t next = NextCandidate(&nextCached);
        if (next < 0)
            break;
        // A cached record needs no read and ends the batch. It is kept as pending, because the
        // walk cannot step back.
        if (nextCached != nullptr || int32_t(fBatch.size()) >= kBatchLimit) {
            fPending = next;
            break;
        }
        int32_t nextSize = 0;
        int32_t nextAt = gDataFile.ReadRecordAddress(next, fTable, &nextSize);
        int32_t nextRounded = nextSize > 0 ? RoundUp(nextSize, gDataFile.SegmentBlockSize(nextAt & 63)) : 0;
        // Only records lying directly behind one another join, so that a single read fetches them
        // all. After a record at 1024 with 300 bytes in blocks of 128, the next has to be at 1024
        // + 384 = 1408.
        if (nextAt < 0 || nextSize <= 0 || int64_t(nextAt) != nextAddress ||
            int64_t(total) + nextRounded > bufferSize) {
            fPending = next;
            break;
        }
        fBatch.push_back({ next, total, nextSize, nextAt });
        total += nextRounded;
        nextAddress += nextRounded;
    }
    TbHandleLock(fBuffer);
    int32_t failure = gRuntimeServices.ReadDataFileBytes(*fBuffer, total, address);
    TbHandleUnlock(fBuffer);
    // A failed read delivers every record of the batch without an image, so that
    // none of them silently drops out of the walk.
    fBatchFailed = failure != 0;
    // The state of the cache at the time of the read; Deliver compares it before offering a record
    // to the cache.
    fGeneration = gCacheServices.CacheGeneration();
    // The first entry is returned right away, and the following calls go on from the second.
    fBatchNext = 1;
    return Deliver(fBatch[0], image);
}

int32_t RecordReader::Deliver(const BatchEntry& entry, Handle* image)
{
    *image = nullptr;
    if (fBatchFailed || entry.size < kRecordBlockHeaderSize)
        return entry.record;
    auto* bytes = reinterpret_cast<uint8_t*>(*fBuffer) + entry.offset;
    bool swapped = false;
    // A marker that does not read as expected may be in the other byte order. The header is then
    // swapped in place and the marker judged again.
    if (Word(bytes) != kRecordMarker) {
        int32_t length = kRecordBlockHeaderSize;
        if (gStorageServices.SwapByTemplate(kTemplateRecordHeader, bytes, 0, &length) != 0) {
            gDataFile.engineLastError = kDamagedRecordErr;
            return entry.record;
        }
        swapped = true;
    }
    uint16_t marker = Word(bytes);
    // Besides the usual marker, two others set in the data file are accepted. Zero is refused
    // first, so that an unset one cannot match an empty block.
    if (marker != kRecordMarker && (marker == 0 || (marker != gDataFile.otherRecordMarkers[0] &&
                                                    marker != gDataFile.otherRecordMarkers[1]))) {
        gDataFile.engineLastError = kDamagedRecordErr;
        return entry.record;
    }
    // The header's length says where the record ends; the address table's size only
    // bounds it.
    int32_t length;
    std::memcpy(&length, bytes + kRecordBlockLength, 4);
    // Checked before the length is used, since the checksum loop and the image copy both rely on
    // it staying within the entry.
    if (length < 8 || length > entry.size - kRecordBlockHeaderSize) {
        gDataFile.engineLastError = kDamagedRecordErr;
        gDataFile.ReportDamagedRecord(fTable, entry.record);
        return entry.record;
    }
    uint8_t* record = bytes + kRecordBlockHeaderSize;
    bool checked = !swapped || marker != gDataFile.otherRecordMarkers[1];
    uint16_t sum = 0;
    // An odd last byte is left out of the sum.
    for (int32_t at = 0; at + 2 <= length; at += 2)
        sum ^= Word(record + at);
    // Swapping the result once equals swapping every word: 0x1234 ^ 0x0102 is 0x1336, and 0x3412 ^
    // 0x0201 is 0x3613.
    if (swapped)
        TbSwap16InPlace(&sum); // the words count in the record's own order
    if (checked && sum != Word(bytes + kRecordBlockChecksum)) {
        gDataFile.engineLastError = kDamagedRecordErr;
        gDataFile.ReportDamagedRecord(fTable, entry.record);
        return entry.record;
    }
    // Has to follow the checksum, which covers the bytes as stored. The swap changes the buffer
    // itself, which works because each entry is delivered once.
    if (swapped && !gRuntimeServices.SwapRecordData(record, length)) {
        gDataFile.engineLastError = kDamagedRecordErr;
        gDataFile.ReportDamagedRecord(fTable, entry.record);
        return entry.record;
    }
    // If the cache has changed in other ways since the read, the buffer's bytes may no longer be
    // current and are not offered to it.
    if (fAllowance > 0 && gCacheServices.CacheGeneration() == fGeneration) {
        Handle offered = ImageOfRecord(record, length, entry.address);
        if (offered != nullptr) {
            // An accepted image belongs to the cache; a refused one is disposed here. The caller
            // receives a separate image in either case.
            if (gCacheServices.AddToRecordCache(fTable, entry.record, offered)) {
                --fAllowance;
                fGeneration = gCacheServices.CacheGeneration(); // our own addition
            } else {
                gCacheServices.DisposeCacheHandle(offered);
            }
        }
    }
    *image = ImageOfRecord(record, length, entry.address);
    return entry.record;
}

void ReleaseRecordImage(Handle* image)
{
    if (*image == nullptr)
        return;
    // A lent image is the cache's own block, so only the mark is cleared; a copy is disposed. The
    // pointer becomes null afterwards, which makes a second call harmless.
    if (*image == gCacheServices.currentRecord)
        gCacheServices.currentRecord = nullptr;
    else
        gCacheServices.DisposeCacheHandle(*image);
    *image = nullptr;
}

// --- Field values -------------------------------------------------------------------

namespace {

int32_t FieldDataSize(uint8_t kind, const uint8_t* data, int32_t room)
{
    switch (kind) {
    case kFieldText:
        // A text takes its length byte and that many characters. Without room for the length byte,
        // the data is not read, which lets IsKnownKind pass a null pointer.
        return room >= 1 ? 1 + data[0] : 1;
    case kFieldReal:
        return int32_t(kExtended80Size);
    case kFieldDate:
        return 6;
    case kFieldBoolean:
    case kFieldInteger:
        return 2;
    case kFieldLong:
    case kFieldTime:
        return 4;
    default:
        return -1;
    }
}

bool IsKnownKind(uint8_t kind) { return FieldDataSize(kind, nullptr, 0) > 0; }

void DecimalText(int32_t value, StringPtr out) { LongToPString(out, value); }

} // namespace

// Finds the field in the image, checks that it lies within it, then converts from the stored kind
// to the wanted one. The member matching the wanted kind receives the result. False means damaged
// data or an impossible conversion, and the members then hold their empty values.
bool GetRecordFieldValue(Handle image, int16_t field, uint8_t kind, RecordFieldValue& value)
{
    // Emptied member by member: the text is a Pascal string, its length enough (a
    // whole new value would clear 280 bytes for every field of every record read).
    value.text[0] = 0;
    value.real = 0;
    value.date[0] = value.date[1] = value.date[2] = 0;
    value.boolean = false;
    value.integer = 0;
    value.longValue = 0;
    if (image == nullptr || *image == nullptr)
        return false;
    int32_t size = HandleSize(image);
    if (size <= kRecordImageHeaderSize)
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(*image);
    int16_t count, dataSize;
    std::memcpy(&count, bytes + kRecordImageFieldCount, 2);
    std::memcpy(&dataSize, bytes + kRecordImageDataSize, 2);
    if (count < 0 || count >= kMaxFields || field < 0 || dataSize < 0)
        return false;
    // Field numbers start at 0 here. A record stored with 3 fields answers field 3 with an empty
    // value and true, as long as the wanted kind is known.
    if (field >= count)
        return IsKnownKind(kind); // the empty value of the kind
    // The header is followed by one entry per field and then by the data; the offsets in the
    // entries count from the start of the data.
    const int32_t dataStart = kRecordImageHeaderSize + int32_t(count) * kRecordImageFieldEntrySize;
    const int32_t dataEnd = dataStart + dataSize;
    if (dataEnd > size)
        return false;
    const int32_t entry = kRecordImageHeaderSize + field * kRecordImageFieldEntrySize;
    uint8_t stored = bytes[entry];
    int16_t offset;
    std::memcpy(&offset, bytes + entry + 2, 2);
    if (offset < 0 || dataStart + offset >= dataEnd)
        return false;
    const uint8_t* data = bytes + dataStart + offset;
    int32_t fieldSize = FieldDataSize(stored, data, dataEnd - dataStart - offset);
    // A text's length byte comes from the image itself, so the end of the field is checked before
    // its bytes are used.
    if (fieldSize < 0 || dataStart + offset + fieldSize > dataEnd)
        return false;

    int16_t word = 0;
    int32_t longValue = 0;
    double real = 0;
    if (stored == kFieldBoolean || stored == kFieldInteger)
        std::memcpy(&word, data, 2);
    else if (stored == kFieldLong || stored == kFieldTime)
        std::memcpy(&longValue, data, 4);
    else if (stored == kFieldReal)
        real = HostExtended80ToDouble(data, Extended80Order::LittleEndian);

    bool wordLike = stored == kFieldBoolean || stored == kFieldInteger;
    bool longLike = stored == kFieldLong || stored == kFieldTime;
    bool wantLong = kind == kFieldLong || kind == kFieldTime;
    switch (stored) {
    case kFieldText:
        if (kind == kFieldText) {
            std::memcpy(value.text, data, size_t(fieldSize));
            return true;
        }
        if (kind == kFieldReal) {
            PStringToReal(data, &value.real, false);
            return true;
        }
        if (kind == kFieldBoolean) {
            value.boolean = TextToBoolean(data, nullptr);
            return true;
        }
        if (kind == kFieldInteger) {
            // Keeps the low 16 bits: the text 70000 gives 4464.
            value.integer = int16_t(uint16_t(uint32_t(PStringToLong(data))));
            return true;
        }
        if (wantLong) {
            value.longValue = PStringToLong(data);
            return true;
        }
        return false;
    case kFieldReal:
        if (kind == kFieldReal) {
            value.real = real;
            return true;
        }
        if (kind == kFieldText) {
            FormatNumber(&real, value.text, false);
            return true;
        }
        if (kind == kFieldInteger) {
            value.integer = int16_t(uint16_t(uint32_t(TruncateToLong(real))));
            return true;
        }
        if (wantLong) {
            value.longValue = TruncateToLong(real);
            return true;
        }
        return false;
    case kFieldDate:
        // A date converts to no other kind, and no other kind converts to a date.
        if (kind != kFieldDate)
            return false;
        std::memcpy(value.date, data, 6);
        return true;
    default:
        break;
    }
    if (wordLike || longLike) {
        // A 16-bit value keeps its sign when widened, so an integer of -5 gives the long -5.
        int32_t number = wordLike ? word : longValue;
        switch (kind) {
        case kFieldText:
            DecimalText(number, value.text);
            return true;
        case kFieldReal:
            value.real = number;
            return true;
        case kFieldBoolean:
            value.boolean = number != 0;
            return true;
        case kFieldInteger:
            // Wraps like the conversions above: 40000 becomes -25536.
            value.integer = int16_t(uint16_t(uint32_t(number)));
            return true;
        case kFieldLong:
        case kFieldTime:
            value.longValue = number;
            return true;
        default:
            return false;
        }
    }
    return false;
}
