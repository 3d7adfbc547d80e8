// The engine's calls on the data file: positioning at a data address, the state word of
// the first segment, the engine write section, the header stamp, the changed mark of a
// table, and reading the records of a selection in file order.
//
// A data address keeps the segment (0-63) in bits 0-5 and the byte offset in the others.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

// Makes the address's segment current and positions its file at offset plus the
// address's offset; -39 when the segment is not open.
OSErr SeekDataAddress(int32_t address, int32_t offset);
// Reads or writes count bytes at a data address plus offset.
OSErr ReadDataAt(int32_t address, int32_t offset, void* buffer, int32_t count);
OSErr WriteDataAt(int32_t address, int32_t offset, const void* buffer, int32_t count);
// Writes the 16-bit state and value at byte 4 of the first segment (big-endian unless
// the file is in this machine's order), then starts the write of every segment.
OSErr SetDataFileState(int16_t state, int16_t value);

void BeginEngineWrite();
void EndEngineWrite();
// The process holding the engine write section, -1 when none.
int16_t EngineWriteHolder();

void EnterRecordWriting();
void LeaveRecordWriting();
int32_t RecordWritesInProgress();

void StampDataFile();
void MarkTableChanged(int16_t table);

// Reads the records of a list of numbers, cached ones first, the others in the order
// of their places in the data file.
class SequentialRecordReader {
public:
    SequentialRecordReader() = default;
    ~SequentialRecordReader();
    SequentialRecordReader(const SequentialRecordReader&) = delete;
    SequentialRecordReader& operator=(const SequentialRecordReader&) = delete;

    bool Open(int16_t table, Handle records, int32_t count);
    // The next position in the list (-1 at the end) with its decoded image, or none
    // when the record could not be read.
    int32_t Next(Handle* image);
    void ReleaseImage(Handle* image);
    void Close();
    int32_t RecordAt(int32_t position) const;

private:
    int16_t fTable = 0;
    std::vector<int32_t> fRecords;
    int32_t fNext = 0;
};

// One field of a decoded image, as the bytes of its value.
bool ReadFieldFromImage(Handle image, int16_t field, uint8_t type, std::vector<uint8_t>& out);
