// The growing handle stream.
#include "framework/files/VHandleStream.h"

#include "framework/core/VMemoryMgr.h"
#include "toolbox/Types.h"

#include <cstring>
#include <limits>

namespace {

// Spare bytes added whenever PutData has to grow the handle, so a run of small writes resizes it
// once: a first write of 10 bytes into an empty handle makes it 1,034 bytes long, and the next
// 1,024 bytes need no resize.
constexpr int32_t kGrowthSlack = 1024;

}  // namespace

VHandleStream::VHandleStream(Handle* variable)
{
    if (gMemoryMgr == nullptr)
        return;
    if (variable == nullptr) {
        fHandle = gMemoryMgr->NewEmptyHandle();
    } else {
        if (*variable == nullptr)
            *variable = gMemoryMgr->NewEmptyHandle();
        fHandle = *variable;
    }
    if (fHandle != nullptr)
        fEnd = fCapacity = int32_t(gMemoryMgr->GetHandleSize(fHandle));
}

VHandleStream::VHandleStream(Handle h) : fHandle(h)
{
    if (fHandle != nullptr && gMemoryMgr != nullptr)
        fEnd = fCapacity = int32_t(gMemoryMgr->GetHandleSize(fHandle));
}

VHandleStream::~VHandleStream()
{
    Unlock();
}

// fLocked is set even when no address comes back, so callers test fData themselves and can still
// call Unlock to undo the lock.
void VHandleStream::Lock()
{
    fData = gMemoryMgr->LockHandle(fHandle);
    fLocked = true;
}

// Can be called again without harm, since fLocked falls with the first call; the destructor and
// both closes call it whether or not a lock is held.
void VHandleStream::Unlock()
{
    if (fLocked && fHandle != nullptr && gMemoryMgr != nullptr)
        gMemoryMgr->UnlockHandle(fHandle);
    fLocked = false;
    fData = nullptr;
}

int16_t VHandleStream::OpenReading()
{
    if (fOpen)
        return kFileBusy;
    if (fHandle == nullptr || gMemoryMgr == nullptr)
        return kFileMissing;
    // The handle's owner may have resized it since the constructor ran, so the size is read again
    // at each open.
    fEnd = fCapacity = int32_t(gMemoryMgr->GetHandleSize(fHandle));
    Lock();
    // A null address counts as a failure just for a handle that holds bytes; an empty one opens
    // and reads as ended.
    if (fData == nullptr && fCapacity > 0) {
        Unlock();
        return kStreamCannotLock;
    }
    fPosition = 0;
    fOpen = true;
    fWriting = false;
    SetError(kFileOK);
    return kFileOK;
}

int16_t VHandleStream::OpenWriting()
{
    if (fOpen)
        return kFileBusy;
    if (fHandle == nullptr || gMemoryMgr == nullptr)
        return kFileMissing;
    // PutData unlocks and may move the block to grow it, which would break the address held by
    // whoever had locked it before.
    if (gMemoryMgr->IsHandleLocked(fHandle))
        return kStreamHandleLocked;
    // The end starts at the present size, not at 0: writing 10 bytes over a 100-byte handle leaves
    // the end at 100 and the 90 old bytes in place.
    fEnd = fCapacity = int32_t(gMemoryMgr->GetHandleSize(fHandle));
    // An empty handle is locked at its first write, when it has grown.
    if (fCapacity > 0) {
        Lock();
        if (fData == nullptr) {
            Unlock();
            return kFileNoMemory;
        }
    }
    fPosition = 0;
    fOpen = true;
    fWriting = true;
    SetError(kFileOK);
    return kFileOK;
}

int16_t VHandleStream::CloseReading()
{
    if (!fOpen)
        return GetError();
    if (fWriting)
        return kStreamNotReading;
    int16_t result = GetError();
    Unlock();
    fOpen = false;
    SetError(kFileNotOpen);
    return result;
}

int16_t VHandleStream::CloseWriting(bool setSize)
{
    if (!fOpen)
        return GetError();
    if (!fWriting)
        return kStreamNotWriting;
    int16_t result = GetError();
    Unlock();
    // Cuts the growth slack off by sizing the handle to the end. A failed resize is reported when
    // no earlier error is waiting, so the first error wins.
    if (setSize && result <= kFileEndOfData) {
        if (!gMemoryMgr->SetHandleSizeClear(fHandle, fEnd) && result == kFileOK)
            result = kFileDiskFull;
    }
    fOpen = false;
    fWriting = false;
    SetError(kFileNotOpen);
    return result;
}

int16_t VHandleStream::PutData(const void* source, int32_t count)
{
    if (GetError() != kFileOK)
        return GetError();
    if (!fWriting)
        return kStreamNotWriting;
    if (count <= 0)
        return kFileOK;
    int64_t needed = int64_t(fPosition) + count;
    if (needed > std::numeric_limits<int32_t>::max()) {
        SetError(memFullErr);
        return GetError();
    }
    if (!fLocked || fCapacity < needed) {
        // The lock has to go before the resize, and fData with it, because the block may move;
        // Lock then fetches the new address.
        Unlock();
        int64_t size = needed + kGrowthSlack;
        if (size > std::numeric_limits<int32_t>::max())
            size = std::numeric_limits<int32_t>::max();
        // Grown bytes are zero, so a gap left by SetPos never shows old memory.
        bool grown = gMemoryMgr->SetHandleSizeClear(fHandle, int32_t(size));
        fCapacity = int32_t(gMemoryMgr->GetHandleSize(fHandle));
        Lock();
        if (!grown || fCapacity < needed || fData == nullptr) {
            SetError(kFileDiskFull);
            return GetError();
        }
    }
    std::memcpy(fData + fPosition, source, size_t(count));
    fPosition = int32_t(needed);
    if (fEnd < fPosition)
        fEnd = fPosition;
    return kFileOK;
}

int16_t VHandleStream::GetData(void* destination, int32_t* count)
{
    if (GetError() != kFileOK || fWriting) {
        *count = 0;
        return GetError() != kFileOK ? GetError() : int16_t(kStreamNotReading);
    }
    int32_t end = fEnd < fCapacity ? fEnd : fCapacity;
    int16_t status = CopyFromBytes(reinterpret_cast<const uint8_t*>(fData), &fPosition, end, destination, count);
    if (status != kFileOK)
        SetError(status);
    return status;
}

int32_t VHandleStream::GetPos()
{
    if (!fOpen || GetError() > kFileEndOfData)
        return -1;
    return fPosition;
}

int16_t VHandleStream::SetSize(int32_t size)
{
    if (GetError() != kFileOK)
        return GetError();
    if (!fWriting)
        return kStreamNotWriting;
    // Same order as in PutData: unlock, resize, read the real size back, lock again. fEnd is left
    // alone.
    Unlock();
    bool resized = gMemoryMgr->SetHandleSizeClear(fHandle, size);
    fCapacity = int32_t(gMemoryMgr->GetHandleSize(fHandle));
    Lock();
    return resized ? kFileOK : kFileDiskFull;
}

int16_t VHandleStream::SetPos(int32_t position)
{
    if (!PositionClearsError())
        return GetError();
    if (position < 0) {
        SetError(kFileEndOfData);
        return GetError();
    }
    SetError(kFileOK);
    // A position past the end is accepted here; a later PutData grows the handle to reach it and
    // moves the end.
    fPosition = position;
    return kFileOK;
}

int32_t VHandleStream::Find(const void* value, int32_t size)
{
    if (!fOpen || GetError() != kFileOK)
        return 0;
    // SetSize can leave the handle shorter than fEnd while writing, so the search stops at
    // whichever comes first.
    int32_t end = fEnd < fCapacity ? fEnd : fCapacity;
    return FindInBytes(reinterpret_cast<const uint8_t*>(fData), fPosition, end, value, size);
}
