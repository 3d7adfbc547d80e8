// The buffered file stream.
#include "framework/files/VFileStream.h"

#include "framework/core/VMemoryMgr.h"

#include <cstring>
#include <limits>

VFileStream::VFileStream(VFileAccess* file, uint8_t openOption) : fOpenOption(openOption), fFile(file) { }

VFileStream::~VFileStream()
{
    // Closing flushes a writer's last bytes and detaches it from the file.
    if (fOpen) {
        if (fWriting)
            CloseWriting(false);
        else
            CloseReading();
    }
    FreeBuffer();
}

void VFileStream::AllocateBuffer()
{
    FreeBuffer();
    if (fBufferCapacity <= 0)
        return;
    // A reading buffer is never larger than the file.
    if (!fWriting && fEnd < fBufferCapacity)
        fBufferCapacity = fEnd;
    while (fBufferCapacity > 0 && gMemoryMgr != nullptr) {
        fBuffer = gMemoryMgr->NewPtr(fBufferCapacity);
        if (fBuffer != nullptr)
            break;
        fBufferCapacity /= 2;
    }
    if (fBuffer == nullptr) {
        fBufferCapacity = 0;
        if (fEnd != 0)
            SetError(kFileNoMemory);
    }
}

void VFileStream::FreeBuffer()
{
    if (fBuffer != nullptr && gMemoryMgr != nullptr)
        gMemoryMgr->DisposePtr(fBuffer);
    fBuffer = nullptr;
    fBufferStart = 0;
    fBufferCount = 0;
}

int16_t VFileStream::KeepFileError(int16_t status, int32_t recordsBefore)
{
    SetError(status);
    VFileErrorStack& records = fFile->GetErrorStack();
    // Only a record the failing call left is the cause; older ones are not copied.
    if (records.GetCount() > recordsBefore)
        GetErrorStack().PushCopy(*records.GetAt(records.GetCount()));
    return status;
}

int16_t VFileStream::OpenReading()
{
    if (fOpen)
        return kFileBusy;
    if (fFile == nullptr)
        return kFileMissing;
    fOpenedFile = false;
    if (fFile->GetState() <= kFileStateClosed) {
        int32_t before = FileRecords();
        int16_t status = fFile->Open(kFilePermissionRead, fOpenOption);
        if (status != kFileOK) {
            KeepFileError(status, before);
            SetError(kFileNotOpen);
            return kFileCannotOpen;
        }
        fOpenedFile = true;
    }
    int32_t size = fFile->GetSize();
    if (size < 0) {
        if (fOpenedFile)
            fFile->Close(false);
        fOpenedFile = false;
        return kFileCannotOpen;
    }
    fPosition = 0;
    fEnd = size;
    fOpen = true;
    fWriting = false;
    SetError(kFileOK);
    if (fBufferCapacity == 0)
        fBufferCapacity = kDefaultBufferSize;
    AllocateBuffer();
    return GetError();
}

int16_t VFileStream::OpenWriting()
{
    if (fOpen)
        return kFileBusy;
    if (fFile == nullptr)
        return kFileCannotOpen;
    if (fFile->GetAttachedStream() != nullptr)
        return kFileBusy;
    int16_t state = fFile->GetState();
    if (state == kFileStateRead)
        return kFileNotWritable;
    fOpenedFile = false;
    if (state <= kFileStateClosed) {
        int32_t before = FileRecords();
        int16_t status = fFile->Open(kFilePermissionWrite, fOpenOption);
        if (status != kFileOK) {
            KeepFileError(status, before);
            SetError(kFileNotOpen);
            return kFileCannotOpen;
        }
        fOpenedFile = true;
    }
    int32_t size = fFile->GetSize();
    if (size < 0 || fFile->AttachStream(this) != kFileOK) {
        if (fOpenedFile)
            fFile->Close(false);
        fOpenedFile = false;
        return size < 0 ? kFileCannotOpen : kFileBusy;
    }
    fPosition = 0;
    fEnd = size;
    fOpen = true;
    fWriting = true;
    SetError(kFileOK);
    if (fBufferCapacity == 0)
        fBufferCapacity = kDefaultBufferSize;
    AllocateBuffer();
    return GetError();
}

int16_t VFileStream::CloseReading()
{
    if (!fOpen)
        return GetError();
    if (fWriting)
        return kStreamNotReading;
    int16_t result = GetError();
    FreeBuffer();
    if (fOpenedFile) {
        int32_t before = FileRecords();
        result = fFile->Close(false);
        if (result != kFileOK)
            KeepFileError(result, before);
        fOpenedFile = false;
    }
    fOpen = false;
    SetError(kFileNotOpen);
    return result;
}

int16_t VFileStream::CloseWriting(bool setSize)
{
    if (!fOpen)
        return GetError();
    if (!fWriting)
        return kStreamNotWriting;
    // The first failure counts: an earlier write, the last flush, the size, the close.
    int16_t result = GetError();
    int16_t flushed = Flush();
    if (result == kFileOK)
        result = flushed;
    fFile->AttachStream(nullptr);
    FreeBuffer();
    if (setSize && result == kFileOK) {
        int32_t before = FileRecords();
        int16_t status = fFile->SetSize(fEnd);
        if (status != kFileOK)
            result = KeepFileError(status, before);
    }
    if (fOpenedFile) {
        int32_t before = FileRecords();
        int16_t status = fFile->Close(false);
        if (status != kFileOK) {
            KeepFileError(status, before);
            if (result == kFileOK)
                result = status;
        }
        fOpenedFile = false;
    }
    fOpen = false;
    fWriting = false;
    SetError(kFileNotOpen);
    return result;
}

int16_t VFileStream::Flush()
{
    if (!fOpen || !fWriting)
        return GetError();
    if (GetError() != kFileOK || fBufferCount == 0)
        return GetError();
    int32_t before = FileRecords();
    int16_t status = fFile->WriteAt(fBufferStart, fBuffer, fBufferCount);
    if (status != kFileOK)
        KeepFileError(status, before);
    fBufferCount = 0;
    fBufferStart = fPosition;
    return GetError();
}

int16_t VFileStream::SetBufferSize(int32_t bytes)
{
    if (IsWriting())
        Flush();
    FreeBuffer();
    fBufferCapacity = bytes > 0 ? bytes : 0;
    if (fOpen && fBufferCapacity != 0)
        AllocateBuffer();
    return GetError();
}

int16_t VFileStream::PutData(const void* source, int32_t count)
{
    if (GetError() != kFileOK)
        return GetError();
    if (!fWriting)
        return kStreamNotWriting;
    if (count <= 0)
        return kFileOK;
    int64_t last = int64_t(fPosition) + count;
    // Positions are 32-bit: a file cannot hold more.
    if (last > std::numeric_limits<int32_t>::max()) {
        SetError(kFileDiskFull);
        return GetError();
    }
    int64_t bufferLimit = int64_t(fBufferStart) + fBufferCapacity;
    if (fPosition < fBufferStart || last > bufferLimit) {
        if (Flush() != kFileOK)
            return GetError();
    }
    if (fBufferCount == 0)
        fBufferStart = fPosition;
    bufferLimit = int64_t(fBufferStart) + fBufferCapacity;
    if (last > bufferLimit || fBuffer == nullptr) {
        int32_t before = FileRecords();
        int16_t status = fFile->WriteAt(fPosition, source, count);
        if (status != kFileOK)
            return KeepFileError(status, before);
    } else {
        int32_t offset = fPosition - fBufferStart;
        std::memcpy(fBuffer + offset, source, size_t(count));
        if (offset + count > fBufferCount)
            fBufferCount = offset + count;
    }
    fPosition = int32_t(last);
    if (fEnd < fPosition)
        fEnd = fPosition;
    if (fBufferCount == 0)
        fBufferStart = fPosition;
    return kFileOK;
}

int16_t VFileStream::ReadStraight(void* destination, int32_t* count)
{
    int32_t before = FileRecords();
    int16_t status = fFile->ReadAt(fPosition, destination, count);
    if (status != kFileOK)
        KeepFileError(status, before);
    return status;
}

int16_t VFileStream::GetData(void* destination, int32_t* count)
{
    int32_t wanted = *count;
    if (GetError() != kFileOK || fWriting) {
        *count = 0;
        return GetError() != kFileOK ? GetError() : int16_t(kStreamNotReading);
    }
    if (wanted <= 0) {
        *count = 0;
        return kFileOK;
    }
    VFileStream* writer = fFile->GetAttachedStream();
    if (writer != nullptr && writer != this) {
        // Another stream is writing this file: take its bytes from the file itself.
        writer->Flush();
        fFile->SetSize(writer->GetSize());
        fEnd = fFile->GetSize();
        fBufferCount = 0;
        ReadStraight(destination, count);
        fPosition += *count;
        return GetError();
    }
    if (fPosition >= fBufferStart && int64_t(fPosition) + wanted <= int64_t(fBufferStart) + fBufferCount) {
        std::memcpy(destination, fBuffer + (fPosition - fBufferStart), size_t(wanted));
        fPosition += wanted;
        return kFileOK;
    }
    if (fBuffer != nullptr && wanted <= fBufferCapacity) {
        int32_t got = fBufferCapacity;
        int32_t before = FileRecords();
        int16_t status = fFile->ReadAt(fPosition, fBuffer, &got);
        fBufferStart = fPosition;
        if (status != kFileOK && status != kFileEndOfData) {
            fBufferCount = 0;
            *count = 0;
            return KeepFileError(status, before);
        }
        fBufferCount = got;
        int32_t n = wanted;
        if (got < n) {
            n = got;
            SetError(kFileEndOfData);
        }
        std::memcpy(destination, fBuffer, size_t(n));
        fPosition += n;
        *count = n;
        return GetError();
    }
    if (ReadStraight(destination, count) == kFileOK)
        fPosition += *count;
    return GetError();
}

int32_t VFileStream::GetPos()
{
    if (!fOpen || (GetError() != kFileOK && GetError() != kFileEndOfData))
        return -1;
    return fPosition;
}

int16_t VFileStream::SetSize(int32_t size)
{
    if (GetError() != kFileOK)
        return GetError();
    if (!fWriting)
        return kStreamNotWriting;
    int32_t before = FileRecords();
    int16_t status = fFile->SetSize(size);
    if (status != kFileOK)
        return KeepFileError(status, before);
    fEnd = size;
    if (size < fBufferStart) {
        fBufferCount = 0;
        fBufferStart = fPosition;
    } else if (size - fBufferStart < fBufferCount) {
        fBufferCount = size - fBufferStart;
    }
    return kFileOK;
}

int16_t VFileStream::SetPos(int32_t position)
{
    if (!PositionClearsError())
        return GetError();
    if (position < 0) {
        SetError(kFileEndOfData);
        return GetError();
    }
    fPosition = position;
    if (!fWriting) {
        SetError(position > fEnd ? kFileEndOfData : kFileOK);
        return GetError();
    }
    SetError(kFileOK);
    if (int64_t(position) > int64_t(fBufferStart) + fBufferCount)
        Flush();
    if (GetError() == kFileOK && position > fEnd) {
        int32_t before = FileRecords();
        int16_t status = fFile->SetSize(position);
        if (status != kFileOK)
            return KeepFileError(status, before);
        fEnd = position;
    }
    return GetError();
}

int32_t VFileStream::Find(const void* value, int32_t size)
{
    if (!fOpen || fWriting || GetError() != kFileOK)
        return 0;
    const auto* wanted = static_cast<const uint8_t*>(value);
    uint8_t chunk[1024];
    int32_t chunkStart = 0;
    int32_t chunkCount = 0;
    for (int32_t p = fPosition; int64_t(p) + size <= fEnd; ++p) {
        bool match = true;
        for (int32_t i = 0; i < size && match; ++i) {
            int32_t at = p + i;
            uint8_t byte;
            if (at >= fBufferStart && at - fBufferStart < fBufferCount) {
                byte = uint8_t(fBuffer[at - fBufferStart]);
            } else {
                if (at < chunkStart || at - chunkStart >= chunkCount) {
                    chunkStart = at;
                    chunkCount = int32_t(sizeof chunk);
                    int16_t status = fFile->ReadAt(at, chunk, &chunkCount);
                    if ((status != kFileOK && status != kFileEndOfData) || chunkCount == 0)
                        return 0;
                }
                byte = chunk[at - chunkStart];
            }
            match = byte == wanted[i];
        }
        if (match)
            return p + 1;
    }
    return 0;
}
