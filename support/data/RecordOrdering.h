// Reading the records of a selection in an order that suits the data file: records
// already in the record cache first, the others by their place in the file, so that
// neighbours are read together. BitSetRecordIterator and RecordReader walk a
// selection and deliver record images (framework/services/CacheServices.h), reading runs
// of records that lie next to each other with one read of up to 128 KB and 1,024
// records, and letting only a fifth of a large selection into the cache.
//
// A selection is a bit set (bit n of byte n / 8, least significant first, in a
// handle) or a handle of 32-bit record numbers with a count.
//
// Run list of the iterator: 16-bit entries, a positive one counting consecutive
// records, a negative one -g skipping g record numbers; runs and gaps longer than
// 32,767 are split into several entries.
#pragma once

#include "toolbox/Types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Quicksort by the keys (signed), moving the record numbers and, when given, the
// permutation along; first and last are inclusive. Equal keys keep no order.
void SortRecordsByKey(int32_t* records, int32_t* keys, int32_t* permutation, int32_t first, int32_t last);

// Orders an array of record numbers for reading: cached records first, then the
// others by data-file address. With `permutation` a new handle of count 32-bit
// entries says where each record came from (null when none could be made).
// Nothing happens while the process's ordering-stop flag is set.
void OrderRecordsForReading(int16_t table, Handle records, int32_t count, Handle* permutation);

class BitSetRecordIterator {
public:
    BitSetRecordIterator(int16_t table, Handle bits);
    ~BitSetRecordIterator();
    BitSetRecordIterator(const BitSetRecordIterator&) = delete;
    BitSetRecordIterator& operator=(const BitSetRecordIterator&) = delete;

    // The next record: first the cached ones (with their image in *cached), then in a
    // second pass the others in ascending order (*cached null); -1 at the end.
    int32_t NextCachedFirst(Handle* cached);
    // The number of bits set among the records considered.
    int32_t CountSelected() const;

private:
    bool Note(int32_t record);
    bool AppendEntry(int16_t entry);

    int16_t fTable;
    Handle fBits;
    int32_t fLimit;        // records 0 .. fLimit - 1 are considered
    int32_t fNext = 0;     // the next record of the first pass
    bool fSecondPass = false;
    Handle fRuns = nullptr;
    int32_t fRunCount = 0;
    int32_t fNextUnnoted = 0; // the record after the last one noted
    // Second pass: the entry being consumed, its record and what is left of it.
    int32_t fRunIndex = 0;
    int32_t fRunRecord = 0;
    int32_t fRunLeft = 0;
};

class RecordReader {
public:
    RecordReader(int16_t table, Handle bits);
    RecordReader(int16_t table, Handle records, int32_t count);
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    // The next record number and its image (a private copy, or the cache's record
    // itself as the cache's current record); -1 at the end. A record that could not
    // be read (too large, damaged, a failed read) comes without an image.
    int32_t NextRecordRead(Handle* image);

    int32_t GetBufferSize() const;
    int32_t GetCacheAllowance() const { return fAllowance; }

private:
    struct BatchEntry {
        int32_t record;
        int32_t offset;  // of its block in the buffer
        int32_t size;    // the block's, from the address table
        int32_t address; // the block's data-file address
    };

    void Setup(int32_t selected);
    int32_t NextCandidate(Handle* cached);
    int32_t Deliver(const BatchEntry& entry, Handle* image);
    int32_t DeliverCached(int32_t record, Handle cached, Handle* image);

    int16_t fTable;
    BitSetRecordIterator* fIterator = nullptr;
    Handle fRecords = nullptr;
    int32_t fCount = 0;
    int32_t fIndex = 0;
    std::vector<BatchEntry> fBatch;
    size_t fBatchNext = 0;
    bool fBatchFailed = false;
    int32_t fPending = -1;
    Handle fBuffer = nullptr;
    uint32_t fGeneration = 0;
    int32_t fAllowance = 0;
};

// Gives an image back: the cache's current record is released, a copy freed; the
// variable becomes null.
void ReleaseRecordImage(Handle* image);

// Field kinds of a record.
enum : uint8_t {
    kFieldText = 0,
    kFieldReal = 1,
    kFieldDate = 4,
    kFieldBoolean = 6,
    kFieldInteger = 8,
    kFieldLong = 9,
    kFieldTime = 11,
};

struct RecordFieldValue {
    Str255 text = {};
    double real = 0;
    int16_t date[3] = {}; // day, month, year
    bool boolean = false;
    int16_t integer = 0;
    int32_t longValue = 0; // long integers and times
};

// One field (0-based) of a record image in the wanted kind. False for an image of
// 14 bytes or less, 512 fields or more, data outside the image, or a conversion that
// does not exist. A field beyond the record's fields gives the kind's empty value.
bool GetRecordFieldValue(Handle image, int16_t field, uint8_t kind, RecordFieldValue& value);
