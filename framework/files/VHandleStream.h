// VHandleStream, a stream over a movable handle of the memory manager that grows as
// it is written (by the bytes needed plus 1,024). It does not own the handle.
//
// The handle stays locked from OpenReading (from OpenWriting, or the first write when
// it was empty) to the close, which unlocks it whatever its state was before. A
// handle never grows past 2^31 - 1 bytes: such a write keeps -108.
#pragma once

#include "framework/files/VPtrStream.h"
#include "framework/files/VStream.h"
#include "toolbox/Types.h"

#include <cstdint>

class VHandleStream : public VStream {
public:
    // Over the handle that *variable holds; an empty variable gets a new empty handle,
    // which the caller then owns. Without a variable the stream makes a handle of its
    // own, which its owner disposes (GetHandle).
    explicit VHandleStream(Handle* variable);
    // Over a handle; null leaves the stream without one (its opens give 208).
    explicit VHandleStream(Handle h);
    ~VHandleStream() override;

    int16_t OpenReading() override;
    int16_t OpenWriting() override;
    int16_t CloseReading() override;
    int16_t CloseWriting(bool setSize) override;
    int16_t PutData(const void* source, int32_t count) override;
    int16_t GetData(void* destination, int32_t* count) override;
    int32_t GetSize() override { return fEnd; }
    int32_t GetPos() override;
    // Resizes the handle and keeps the end (a reservation).
    int16_t SetSize(int32_t size) override;
    int16_t SetPos(int32_t position) override;
    int16_t SetPosBy(int32_t delta) override { return SetPos(OffsetPosition(fPosition, delta)); }
    int32_t FindByte(uint8_t value) override { return Find(&value, 1); }
    int32_t FindWord(uint16_t value) override { return Find(&value, 2); }
    int32_t FindLong(uint32_t value) override { return Find(&value, 4); }

    Handle GetHandle() const { return fHandle; }

private:
    void Lock();
    void Unlock();
    int32_t Find(const void* value, int32_t size);

    bool fOpen = false;
    bool fWriting = false;
    bool fLocked = false;
    Handle fHandle = nullptr;
    Ptr fData = nullptr;
    int32_t fPosition = 0;
    int32_t fEnd = 0;
    int32_t fCapacity = 0;
};
