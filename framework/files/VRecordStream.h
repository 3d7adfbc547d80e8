// Two streams over records.
//
// VRecordStream: a text, picture or blob field of the current record of a table as a
// VStream, through the engine (field properties 12, read 17, write 18). Reading takes
// the field's value whole into a handle of its own; writing fills a handle, grown by
// 1,024 bytes beyond each need, and stores it when closed. The length travels at 392
// when it fits 16 bits, else -1 ("the handle's size", the handle then cut to what
// was written), so values of any size are stored whole. Codes: 200 end of data, 201
// not open, 202 already open, 203 no room, 205 put while reading, 206 get while
// writing, 207 reserve while reading, 208 nothing to read, 212 the store failed.
//
// The buffered record stream (RTPBStream): a minimal sequential stream in plain
// functions, over a movable memory handle (grown while writing) or over a file the
// toolbox layer has already opened. The IFF chunk routines read and write through it.
//
// The record lives only in memory (a fixed block); its fields, in order:
//   reference number  toolbox file reference; 0 for a memory stream
//   handle            the memory handle; null for a file stream
//   base              offset in the handle of the stream's byte 0
//   position, end, capacity   relative to the base (memory streams only)
//   tag               'RTPB' while open, 0 after close
//
// The first error any routine meets since the last open is kept in one
// process-wide word (RTPBStreamGetError); each call also returns its own.
#pragma once

#include "framework/files/VStream.h"
#include "toolbox/Types.h"

#include <cstdint>

constexpr OSType kRTPBStreamTag = MakeOSType('R', 'T', 'P', 'B');
// Slack left beyond the bytes needed each time a memory stream grows.
constexpr int32_t kRTPBGrowSlack = 4000;

struct RTPBStream {
    int16_t refNum;
    Handle handle;
    int32_t base;
    int32_t position;
    int32_t end;
    int32_t capacity;
    OSType tag;
};

// Null when the record cannot be allocated, or when base lies outside the handle.
RTPBStream* RTPBStreamOpenOnHandle(Handle handle, int32_t base);
RTPBStream* RTPBStreamOpenOnFile(int16_t refNum);

// Bytes read (0 at the end of a memory stream), or the layer's negative code.
int32_t RTPBStreamRead(RTPBStream* stream, void* buffer, int32_t count);
// 0, or the layer's code (-108 when a memory stream would pass 2^31 - 1 bytes).
int16_t RTPBStreamWrite(RTPBStream* stream, const void* buffer, int32_t count);
// Modes 1 from the start, 2 from the end, 3 from the position. A memory stream
// stops at its end (-39) and at 0 (-40).
int16_t RTPBStreamSetPos(RTPBStream* stream, int32_t offset, int16_t mode);
int16_t RTPBStreamGetEnd(RTPBStream* stream, int32_t* size);
// Closes the file or trims the handle to base + end, and frees the record.
int16_t RTPBStreamClose(RTPBStream* stream);
// Trims a memory stream's handle and frees the record; a file stays open.
void RTPBStreamRelease(RTPBStream* stream);
void RTPBStreamTrimHandle(RTPBStream* stream);
int16_t RTPBStreamGetError();

class VRecordStream : public VStream {
public:
    VRecordStream(int16_t table, int16_t field, bool custom) : fTable(table), fField(field), fCustom(custom) { }
    // A handle still held is unlocked and freed.
    ~VRecordStream() override;

    int16_t OpenReading() override;
    int16_t OpenWriting() override;
    int16_t CloseReading() override;
    int16_t CloseWriting(bool setSize) override;
    int16_t PutData(const void* source, int32_t count) override;
    int16_t GetData(void* destination, int32_t* count) override;
    int32_t GetSize() override { return fHandle ? fUsed : 0; }
    int32_t GetPos() override { return !fHandle || GetError() > kFileEndOfData ? -1 : fPosition; }
    // Reserves: the handle of a writing stream takes that size.
    int16_t SetSize(int32_t size) override;
    // A negative position is refused (200) and the position kept.
    int16_t SetPos(int32_t position) override;
    int16_t SetPosBy(int32_t delta) override { return SetPos(OffsetPosition(fPosition, delta)); }
    int32_t FindByte(uint8_t value) override { return Find(&value, 1); }
    int32_t FindWord(uint16_t value) override { return Find(&value, 2); }
    int32_t FindLong(uint32_t value) override { return Find(&value, 4); }

    // The bytes the handle holds (reserved and grown), 0 while closed.
    int32_t GetAllocatedSize() const { return fHandle ? fAllocated : 0; }
    bool IsWriting() const { return fWriting; }

private:
    int16_t FieldType();
    int32_t Find(const void* value, int32_t size);
    void Drop();

    int16_t fTable;
    int16_t fField;
    bool fCustom;
    Handle fHandle = nullptr;
    int32_t fPosition = 0;
    int32_t fUsed = 0;
    int32_t fAllocated = 0;
    bool fWriting = false;
};
