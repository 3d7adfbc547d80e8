// VFileStream, a stream over a file with one read-ahead and write-back buffer (64 KB
// unless set), so that small typed reads and writes do not reach the system; a
// request larger than the buffer goes straight to the file. A file has at most one
// writing stream; reading streams over the same file see its data, which is flushed
// before each of their reads.
//
// The stream closes the file at its own close only when it opened the file itself.
// Destroying a writing stream flushes what it still buffers. CloseWriting reports
// the first failure among the error kept before it, the final flush, setting the
// size and closing the file.
#pragma once

#include "framework/files/FileAccess.h"
#include "framework/files/VStream.h"

#include <cstdint>

class VFileStream : public VStream {
public:
    // The file is not owned; the option goes to the file's Open.
    explicit VFileStream(VFileAccess* file, uint8_t openOption = 0);
    ~VFileStream() override;

    int16_t OpenReading() override;
    int16_t OpenWriting() override;
    int16_t CloseReading() override;
    int16_t CloseWriting(bool setSize) override;
    int16_t PutData(const void* source, int32_t count) override;
    int16_t GetData(void* destination, int32_t* count) override;
    int32_t GetSize() override { return fEnd; }
    int32_t GetPos() override;
    int16_t SetSize(int32_t size) override;
    int16_t SetPos(int32_t position) override;
    int16_t SetPosBy(int32_t delta) override { return SetPos(OffsetPosition(fPosition, delta)); }
    int32_t FindByte(uint8_t value) override { return Find(&value, 1); }
    int32_t FindWord(uint16_t value) override { return Find(&value, 2); }
    int32_t FindLong(uint32_t value) override { return Find(&value, 4); }

    // Writes the buffered bytes to the file; the error is kept.
    int16_t Flush();
    // Writing: flushes first. 0 means the default (65,536) at the next open.
    int16_t SetBufferSize(int32_t bytes);

    bool IsOpen() const { return fOpen; }
    bool IsWriting() const { return fOpen && fWriting; }
    VFileAccess* GetFile() const { return fFile; }

private:
    static constexpr int32_t kDefaultBufferSize = 65536;

    void AllocateBuffer();
    void FreeBuffer();
    // Keeps the status of a failed file call and copies the record it left, if any.
    int16_t KeepFileError(int16_t status, int32_t recordsBefore);
    int32_t FileRecords() { return fFile->GetErrorStack().GetCount(); }
    int16_t ReadStraight(void* destination, int32_t* count);
    int32_t Find(const void* value, int32_t size);

    bool fOpenedFile = false;
    bool fOpen = false;
    bool fWriting = false;
    uint8_t fOpenOption;
    VFileAccess* fFile;
    int32_t fPosition = 0;
    int32_t fEnd = 0;
    int32_t fBufferStart = 0;
    int32_t fBufferCount = 0;
    int32_t fBufferCapacity = 0;
    Ptr fBuffer = nullptr;
};
