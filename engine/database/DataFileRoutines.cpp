/*
 * Gives the engine positioned transfers on the data file, a write section shared between
 * processes, and a reader that walks a list of records in an order that suits the disk. Transfers
 * go through SeekDataAddress, which picks the segment that the read or write then uses. The write
 * section is one holder for the whole program plus a nesting count in each process, so
 * BeginEngineWrite and EndEngineWrite must be paired. A SequentialRecordReader is opened on a
 * list, stepped with Next until -1, and each image it hands out is given back through
 * ReleaseImage.
 */
#include "engine/database/DataFileRoutines.h"

#include "engine/database/DataFile.h"
#include "support/services/DataFileServices.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/services/EngineServices.h"
#include "app/ProcessTable.h"
#include "support/data/DataFileIO.h"
#include "framework/memory/LastError.h"
#include "toolbox/Files.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Number of the process inside the write section, -1 when it is free.
int16_t gWriteHolder = -1;
int32_t gRecordWrites = 0;

} // namespace

OSErr SeekDataAddress(int32_t address, int32_t offset)
{
    // The low six bits choose the segment: address 0x1003 means segment 3, byte 0x1000. The test
    // comes before any positioning because a stored address may name a segment that is not there.
    int32_t segment = address & 0x3F;
    if (segment >= int32_t(gDataFile.segments.size()) || gDataFile.segments[size_t(segment)].refNum < 0) {
        SetLastError(eofErr);
        return eofErr;
    }
    return SetDataFilePos(address, offset);
}

OSErr ReadDataAt(int32_t address, int32_t offset, void* buffer, int32_t count)
{
    if (OSErr err = SeekDataAddress(address, offset); err != noErr)
        return err;
    // currentRefNum is the segment the seek just selected, so nothing that moves to another
    // segment may come between the two calls.
    return ReadFileChecked(buffer, count, gDataFile.currentRefNum);
}

OSErr WriteDataAt(int32_t address, int32_t offset, const void* buffer, int32_t count)
{
    if (OSErr err = SeekDataAddress(address, offset); err != noErr)
        return err;
    return WriteFileChecked(buffer, count, gDataFile.currentRefNum);
}

OSErr SetDataFileState(int16_t state, int16_t value)
{
    OSErr err = noErr;
    if (DataFileIsOpen()) {
        err = WriteOpenState(uint8_t(state), value);
    } else {
        // The data file's header word: the state byte, a byte kept as it is, the value
        // in the file's order.
        uint8_t word[4] = { uint8_t(state), gDataFile.headerWord[1], 0, 0 };
        // The value is copied in machine order and swapped when the file uses the other one: on a
        // little-endian machine 0x0102 is copied as 02 01 and written as 01 02.
        std::memcpy(word + 2, &value, 2);
        if (!gDataFile.machineOrder)
            std::swap(word[2], word[3]);
        std::memcpy(gDataFile.headerWord, word, 4);
        err = WriteDataAt(0, kDataFileHeaderWordOffset, word, 4);
    }
    // Only started, never waited for: a file whose state word still says a journalled
    // flush is under way opens as one that ended (its undo file, if any, put back).
    for (const DataSegment& segment : gDataFile.segments) {
        // A length of 0 covers the file to its end. The result of the call is not part of err,
        // which reports the header write alone.
        int fd = TbFileNativeHandle(segment.refNum);
        if (fd >= 0)
            sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    return err;
}

void BeginEngineWrite()
{
    EngineProcess& p = CurrentEngineProcess();
    if (p.engineWriteState == -1)
        return;
    int16_t me = CurrentProcessNumber();
    // Yielding lets the holder run on to its EndEngineWrite. A process that already holds the
    // section passes straight through and just nests deeper.
    while (gWriteHolder != -1 && gWriteHolder != me)
        gEngineLater.Yield();
    // No yield comes between the loop's last test and this claim, so another process cannot take
    // the section in between.
    gWriteHolder = me;
    ++CurrentEngineProcess().engineWriteNesting;
}

void EndEngineWrite()
{
    EngineProcess& p = CurrentEngineProcess();
    // After two Begins the first End leaves the count at 1 and the section held; the second frees
    // it. An End without a Begin finds 0 and changes nothing.
    if (p.engineWriteState != -1 && p.engineWriteNesting > 0 && --p.engineWriteNesting == 0)
        gWriteHolder = -1;
    gEngineLater.YieldIfSliceOver();
}

int16_t EngineWriteHolder() { return gWriteHolder; }

void EnterRecordWriting() { ++gRecordWrites; }
void LeaveRecordWriting()
{
    if (gRecordWrites > 0)
        --gRecordWrites;
}
int32_t RecordWritesInProgress() { return gRecordWrites; }

// Both calls go through hooks that StartDataFile fills in. They set a flag for the header or the
// table directory, and writing is left to the flush.
void StampDataFile() { gEngineDataFile.StampDataFile(); }
void MarkTableChanged(int16_t table) { gEngineDataFile.MarkTableChanged(table); }

SequentialRecordReader::~SequentialRecordReader() { Close(); }

bool SequentialRecordReader::Open(int16_t table, Handle records, int32_t count)
{
    Close();
    // The product is taken in 64 bits: a count of 0x40000000 would wrap to 0 in 32 bits and pass
    // the size test.
    if (TableEntryOf(table) == nullptr || records == nullptr || count < 0 ||
        int64_t(count) * 4 > GetCacheHandleSize(records))
        return false;
    fTable = table;
    fRecords.resize(size_t(count));
    if (count > 0)
        std::memcpy(fRecords.data(), *records, size_t(count) * 4);
    fNext = 0;
    // Inside a transaction the records stay in the order of the list.
    if (gEngineLater.InTransaction())
        return true;
    // Cached records first, then the others by their place in the file.
    struct Place {
        bool cached;
        int64_t address;
        int32_t record;
    };
    std::vector<Place> places;
    places.reserve(fRecords.size());
    for (int32_t record : fRecords) {
        TableEntry* t = TableEntryOf(table);
        bool cached = t != nullptr && FindCachedRecord(record, table) != nullptr;
        int32_t size = 0;
        int16_t error = 0;
        // Read as unsigned, an address such as 0x80000000 sorts after the lower ones instead of
        // before them. Cached records take 0, and the stable sort keeps them in list order.
        int64_t address = cached ? 0 : int64_t(uint32_t(gEngineDataFile.ReadRecordAddress(record, table, &size, &error)));
        places.push_back({ cached, address, record });
    }
    std::stable_sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
        if (a.cached != b.cached)
            return a.cached;
        return a.address < b.address;
    });
    // Positions returned by Next and taken by RecordAt refer to this new order, not to the
    // caller's list.
    for (size_t i = 0; i < places.size(); ++i)
        fRecords[i] = places[i].record;
    return true;
}

int32_t SequentialRecordReader::Next(Handle* image)
{
    *image = nullptr;
    if (fNext >= int32_t(fRecords.size()))
        return -1;
    int32_t position = fNext++;
    int32_t record = fRecords[size_t(position)];
    TableEntry* table = TableEntryOf(fTable);
    Handle fa = table ? table->fieldArray : nullptr;
    // Looked up again, since the cache may have changed after Open sorted the list.
    Handle cached = FindCachedRecord(record, fTable);
    bool owned = false;
    if (cached == nullptr) {
        int32_t size = 0;
        int16_t error = 0;
        int32_t address = gEngineDataFile.ReadRecordAddress(record, fTable, &size, &error);
        if (error != 0 || address < 0)
            return position;
        bool notCached = false;
        cached = ReadRecordBlock(fa, record, fTable, address, &size, &notCached, &error);
        if (cached == nullptr)
            return position;
        // A block that did not go into the cache belongs to this call and is disposed below; a
        // cached one stays with the cache.
        owned = notCached;
    }
    if (LoadRecordStream(*cached, GetCacheHandleSize(cached), kCachedRecordHeader) == noErr)
        DecodeRecord(fa, image, record, fTable, 0);
    // Runs whether or not decoding worked, so one damaged record leaves no error behind for the
    // next.
    ReleaseRecordStream();
    ClearEngineError();
    if (owned)
        DisposeCacheHandle(cached);
    return position;
}

void SequentialRecordReader::ReleaseImage(Handle* image)
{
    DisposeRecordBuffer(*image);
    *image = nullptr;
}

void SequentialRecordReader::Close()
{
    fRecords.clear();
    fNext = 0;
    fTable = 0;
}

int32_t SequentialRecordReader::RecordAt(int32_t position) const
{
    return position >= 0 && position < int32_t(fRecords.size()) ? fRecords[size_t(position)] : -1;
}

bool ReadFieldFromImage(Handle image, int16_t field, uint8_t type, std::vector<uint8_t>& out)
{
    // Fields count from 1, and the range is tested before the entry is looked at. The type must
    // match exactly; no conversion is made.
    if (image == nullptr || field < 1 || field > ImageFieldCount(image) || ImageEntry(image, field).type != type)
        return false;
    return GetRecordFieldBytes(image, field, out);
}
