// Input and output of the database's data file (a set of segment files, see
// support/services/DataFileServices.h) through the toolbox file calls: every result
// goes to LastError, a transfer that fails with an I/O error (-36) is tried once
// more and a segment is extended on demand. The file's own structures (header,
// segment table, directory) are the engine's data file's to write.
//
// Codes: -36 I/O error (retried), -39 end of file, -108 not enough memory.
#pragma once

#include "toolbox/Files.h"
#include "toolbox/Types.h"

#include <cstdint>

// The transfers and the retry wait, replaceable so that a test can make a transfer
// fail on demand.
struct DataFileCalls {
    OSErr (*read)(int16_t refNum, int32_t* count, void* buffer) = TbFileRead;
    OSErr (*write)(int16_t refNum, int32_t* count, const void* buffer) = TbFileWrite;
    // The pause before the retry: 10 ticks of real time.
    void (*retryWait)() = nullptr;
};
DataFileCalls& TheDataFileCalls();

// Transfers that worked on their retry.
uint32_t DataFileRetryCount();
void ResetDataFileRetryCount();

inline constexpr int32_t kDataFileBlock = 512;

OSErr ReadFileRaw(void* buffer, int32_t count, int16_t refNum);
OSErr ReadFileChecked(void* buffer, int32_t count, int16_t refNum);
// A count of 0 writes nothing and gives 0.
OSErr WriteFileChecked(const void* buffer, int32_t count, int16_t refNum);
OSErr WriteLongBigEndian(int32_t value, int16_t refNum, bool inFileOrder);
OSErr WriteShortBigEndian(int16_t value, int16_t refNum, bool inFileOrder);
OSErr CloseFileChecked(int16_t refNum);
// From the start; a position of the current segment's file below its used size +
// 512 that lies past the end extends the file first.
OSErr SetFilePosChecked(int32_t position, int16_t refNum);
// Makes the address's segment current and positions its file at offset + extra.
OSErr SetDataFilePos(int32_t address, int32_t extra);
OSErr ReadDataFileAt(void* buffer, int32_t count, int32_t address, bool position);
// Zero blocks of 512 bytes from the end of file up to newSize (rounded up), then the
// end of file is set to newSize. Nothing when the file is that long already.
OSErr ExtendFile(int16_t refNum, int32_t newSize);
// True when the file (its ".RSR" companion with the flag) cannot be opened for
// reading and writing. Nothing is written to it.
bool IsFileNotWritable(const TbFileSpec& spec, bool companion);
