// The read-only memory stream and the helpers of both memory streams.
#include "framework/files/VPtrStream.h"

#include <cstring>

// Compares raw bytes at each offset in turn, so a word or long passed by address matches in the
// host's byte order and needs no alignment. The sum p + size is formed in 64 bits and cannot wrap
// near the int32 limit.
int32_t FindInBytes(const uint8_t* bytes, int32_t from, int32_t end, const void* value, int32_t size)
{
    if (bytes == nullptr || from < 0)
        return 0;
    for (int64_t p = from; p + size <= end; ++p)
        if (std::memcmp(bytes + p, value, size_t(size)) == 0)
            return int32_t(p + 1);
    return 0;
}

int16_t CopyFromBytes(const uint8_t* bytes, int32_t* position, int32_t end, void* destination, int32_t* count)
{
    int32_t wanted = *count;
    if (wanted <= 0) {
        *count = 0;
        return kFileOK;
    }
    // A position outside the data, which SetPos can leave behind, counts as nothing available.
    // With end 10, position 8 and 5 bytes wanted, 2 are copied and the status is kFileEndOfData.
    int32_t available = (bytes != nullptr && *position >= 0 && *position < end) ? end - *position : 0;
    int32_t n = wanted < available ? wanted : available;
    if (n > 0) {
        std::memcpy(destination, bytes + *position, size_t(n));
        *position += n;
    }
    *count = n;
    return n < wanted ? kFileEndOfData : kFileOK;
}

VPtrStream::VPtrStream(const void* block, int32_t size)
    : fBlock(static_cast<const uint8_t*>(block)), fSize(block != nullptr && size > 0 ? size : 0)
{
}

int16_t VPtrStream::OpenReading()
{
    if (fOpen)
        return kFileBusy;
    fOpen = true;
    fPosition = 0;
    SetError(kFileOK);
    return kFileOK;
}

int16_t VPtrStream::CloseReading()
{
    if (!fOpen || fBlock == nullptr || GetError() > kFileEndOfData)
        return GetError();
    fOpen = false;
    SetError(kFileNotOpen);
    return kFileOK;
}

int16_t VPtrStream::GetData(void* destination, int32_t* count)
{
    if (GetError() != kFileOK) {
        *count = 0;
        return GetError();
    }
    int16_t status = CopyFromBytes(fBlock, &fPosition, fSize, destination, count);
    // A short read leaves its status in the stream, so further reads deliver 0 bytes until the
    // error is cleared. A read that stops exactly at the last byte sets no error.
    if (status != kFileOK)
        SetError(status);
    return status;
}

int32_t VPtrStream::GetPos()
{
    if (!fOpen || GetError() > kFileEndOfData)
        return -1;
    return fPosition;
}

int16_t VPtrStream::SetPos(int32_t position)
{
    if (!PositionClearsError())
        return GetError();
    if (position < 0) {
        SetError(kFileEndOfData);
        return GetError();
    }
    // A position past the block is kept rather than clamped, and flagged as end of data; exactly
    // fSize is accepted.
    fPosition = position;
    SetError(position > fSize ? kFileEndOfData : kFileOK);
    return GetError();
}

int32_t VPtrStream::Find(const void* value, int32_t size)
{
    if (!fOpen || GetError() != kFileOK)
        return 0;
    return FindInBytes(fBlock, fPosition, fSize, value, size);
}
