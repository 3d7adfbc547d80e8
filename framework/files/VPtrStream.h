// VPtrStream, a stream that only reads a fixed block of memory, and the byte copy
// and search that the memory streams share.
#pragma once

#include "framework/files/VStream.h"

#include <cstdint>

class VPtrStream : public VStream {
public:
    // The block is not copied, changed or freed.
    VPtrStream(const void* block, int32_t size);

    int16_t OpenReading() override;
    int16_t OpenWriting() override { return kStreamNotSupported; }
    int16_t CloseReading() override;
    int16_t CloseWriting(bool) override { return kStreamNotSupported; }
    int16_t PutData(const void*, int32_t) override { return kStreamNotSupported; }
    int16_t GetData(void* destination, int32_t* count) override;
    int32_t GetSize() override { return fSize; }
    int32_t GetPos() override;
    int16_t SetSize(int32_t) override { return kStreamNotSupported; }
    int16_t SetPos(int32_t position) override;
    int16_t SetPosBy(int32_t delta) override { return SetPos(OffsetPosition(fPosition, delta)); }
    int32_t FindByte(uint8_t value) override { return Find(&value, 1); }
    int32_t FindWord(uint16_t value) override { return Find(&value, 2); }
    int32_t FindLong(uint32_t value) override { return Find(&value, 4); }

private:
    int32_t Find(const void* value, int32_t size);

    bool fOpen = false;
    const uint8_t* fBlock;
    int32_t fPosition = 0;
    int32_t fSize;
};

// The first position from `from` whose `size` bytes equal `value`, plus 1; 0 when
// none lies wholly before `end`.
int32_t FindInBytes(const uint8_t* bytes, int32_t from, int32_t end, const void* value, int32_t size);

// Copies what lies between position and end (at most *count bytes); 200 when fewer.
int16_t CopyFromBytes(const uint8_t* bytes, int32_t* position, int32_t end, void* destination, int32_t* count);
