// The buffered record stream over a memory handle or an open toolbox file.
#include "framework/files/VRecordStream.h"

#include "framework/core/VEngine.h"

#include "toolbox/Files.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>
#include <limits>

namespace {

// Shared by all RTPB streams: it holds the first failure since a record was last made, so opening
// another stream also resets it for those already open.
int16_t gFirstError = 0;

void KeepError(int32_t error)
{
    if (error != 0 && gFirstError == 0)
        gFirstError = int16_t(error);
}

bool IsOpen(const RTPBStream* stream)
{
    return stream != nullptr && stream->tag == kRTPBStreamTag;
}

RTPBStream* NewRecord()
{
    auto* stream = reinterpret_cast<RTPBStream*>(TbPtrNewZeroed(int32_t(sizeof(RTPBStream))));
    if (stream != nullptr) {
        stream->tag = kRTPBStreamTag;
        gFirstError = 0;
    }
    return stream;
}

// Cuts the handle back to base plus end, which drops the slack that writing added. The bytes
// before base stay, and a file stream, having no handle, is left alone.
void TrimToEnd(RTPBStream* stream)
{
    if (stream->handle == nullptr)
        return;
    const int32_t wanted = stream->base + stream->end;
    if (TbHandleGetSize(stream->handle) != wanted)
        TbHandleSetSize(stream->handle, wanted);
}

} // namespace

RTPBStream* RTPBStreamOpenOnHandle(Handle handle, int32_t base)
{
    const int32_t size = TbHandleGetSize(handle);
    if (handle == nullptr || base < 0 || base > size)
        return nullptr;
    RTPBStream* stream = NewRecord();
    if (stream == nullptr)
        return nullptr;
    // Positions in the record count from base, so the bytes before it are never read or written. A
    // 100-byte handle with base 20 gives end and capacity 80; base 100 gives an empty stream. The
    // handle stays the caller's, since closing only trims it.
    stream->handle = handle;
    stream->base = base;
    stream->end = size - base;
    stream->capacity = size - base;
    return stream;
}

RTPBStream* RTPBStreamOpenOnFile(int16_t refNum)
{
    RTPBStream* stream = NewRecord();
    if (stream != nullptr)
        stream->refNum = refNum;
    return stream;
}

int32_t RTPBStreamRead(RTPBStream* stream, void* buffer, int32_t count)
{
    assert(IsOpen(stream));
    if (count <= 0)
        return 0;
    // A null handle is what marks a file stream here and in the other calls. For a file the single
    // return value is either the byte count or the error code; a handle stream at its end returns
    // 0 and records no error.
    if (stream->handle == nullptr) {
        int32_t n = count;
        const OSErr error = TbFileRead(stream->refNum, &n, buffer);
        if (error != 0) {
            KeepError(error);
            return error;
        }
        return n;
    }
    int32_t n = stream->end - stream->position;
    if (n > count)
        n = count;
    if (n <= 0)
        return 0;
    TbBytesCopy(*stream->handle + stream->base + stream->position, buffer, n);
    stream->position += n;
    return n;
}

int16_t RTPBStreamWrite(RTPBStream* stream, const void* buffer, int32_t count)
{
    assert(IsOpen(stream));
    if (count < 0)
        return paramErr;
    if (stream->handle == nullptr) {
        int32_t n = count;
        const OSErr error = TbFileWrite(stream->refNum, &n, buffer);
        KeepError(error);
        return error;
    }
    if (count == 0)
        return 0;
    // Positions are signed 32-bit: a stream that would pass that (with its slack)
    // reports a memory shortage rather than wrapping.
    const int64_t needed = int64_t(stream->position) + count;
    if (int64_t(stream->base) + needed + kRTPBGrowSlack > std::numeric_limits<int32_t>::max()) {
        KeepError(memFullErr);
        return memFullErr;
    }
    // Asking for the slack on top lets a run of small writes share one resize. Position and end
    // move only after the growth has succeeded, so a failed write leaves both as they were.
    if (needed > stream->capacity) {
        const int32_t capacity = int32_t(needed) + kRTPBGrowSlack;
        TbHandleSetSize(stream->handle, stream->base + capacity);
        const OSErr error = TbMemErrorGet();
        // The size is checked as well as the error; a wrong size without an error is reported as
        // memFullErr.
        if (error != 0 || TbHandleGetSize(stream->handle) != stream->base + capacity) {
            const OSErr code = error != 0 ? error : OSErr(memFullErr);
            KeepError(code);
            return code;
        }
        stream->capacity = capacity;
    }
    // The handle is dereferenced only after any resize, because resizing may move its block.
    TbBytesCopy(buffer, *stream->handle + stream->base + stream->position, count);
    stream->position = int32_t(needed);
    // Overwriting earlier bytes leaves the end alone; only a write that passes it makes the stream
    // longer.
    if (stream->position > stream->end)
        stream->end = stream->position;
    return 0;
}

int16_t RTPBStreamSetPos(RTPBStream* stream, int32_t offset, int16_t mode)
{
    assert(IsOpen(stream));
    int16_t result = 0;
    if (stream->handle == nullptr) {
        result = TbFileSetPosition(stream->refNum, mode, offset);
    } else {
        // The sum is taken in 64 bits, so a large offset added to end or position cannot wrap
        // before the range checks.
        int64_t position = offset;
        if (mode == kTbFromEnd)
            position += stream->end;
        else if (mode == kTbFromMark)
            position += stream->position;
        else if (mode != kTbFromStart)
            result = paramErr;
        if (result == 0) {
            // An out-of-range target still moves the stream, to the nearer limit, and reports it.
            // With end 50 and position 40, moving 20 from the mark aims at 60: the position
            // becomes 50 and the result eofErr. An unknown mode moves nothing.
            if (position > stream->end) {
                stream->position = stream->end;
                result = eofErr;
            } else if (position < 0) {
                stream->position = 0;
                result = posErr;
            } else {
                stream->position = int32_t(position);
            }
        }
    }
    KeepError(result);
    return result;
}

int16_t RTPBStreamGetEnd(RTPBStream* stream, int32_t* size)
{
    assert(IsOpen(stream));
    // The written length, without base and slack, so it can be smaller than the handle while the
    // stream is open.
    if (stream->handle != nullptr) {
        *size = stream->end;
        return 0;
    }
    return TbFileGetSize(stream->refNum, size);
}

int16_t RTPBStreamClose(RTPBStream* stream)
{
    if (!IsOpen(stream))
        return paramErr;
    // The tag is what IsOpen tests, so it is cleared before the record is given back.
    stream->tag = 0;
    int16_t result = 0;
    if (stream->handle == nullptr)
        result = TbFileClose(stream->refNum);
    else
        TrimToEnd(stream);
    TbPtrDispose(reinterpret_cast<Ptr>(stream));
    KeepError(result);
    return result;
}

// Frees the record only. Unlike RTPBStreamClose it leaves a file open, with its reference number
// still usable; a handle is trimmed as on closing.
void RTPBStreamRelease(RTPBStream* stream)
{
    if (!IsOpen(stream))
        return;
    stream->tag = 0;
    TrimToEnd(stream);
    TbPtrDispose(reinterpret_cast<Ptr>(stream));
}

void RTPBStreamTrimHandle(RTPBStream* stream)
{
    assert(IsOpen(stream));
    TrimToEnd(stream);
}

int16_t RTPBStreamGetError()
{
    return gFirstError;
}

// --- VRecordStream --------------------------------------------------------------------------

namespace {

enum : int16_t {
    kSelFieldProperties = 12,
    kSelGetFieldValue = 17,
    kSelSetFieldValue = 18,
};
enum : int16_t { kStreamedText = 2, kStreamedPicture = 3, kStreamedBlob = 30 };
constexpr int32_t kRecordStreamGrowth = 1024;
constexpr int32_t kCustomNumbering = 911;

bool Streamed(int16_t type) { return type == kStreamedText || type == kStreamedPicture || type == kStreamedBlob; }

} // namespace

VRecordStream::~VRecordStream() { Drop(); }

// Ends either mode and forgets the data without storing it. The destructor relies on this, so
// written data reaches the field only through CloseWriting.
void VRecordStream::Drop()
{
    if (fHandle) {
        TbHandleUnlock(fHandle);
        TbHandleDispose(fHandle);
    }
    fHandle = nullptr;
    fPosition = fUsed = fAllocated = 0;
    fWriting = false;
}

int16_t VRecordStream::FieldType()
{
    PluginParamBlock b;
    b.SetInt16(kPbTable, fTable);
    b.SetInt16(kPbField, fField);
    b.SetInt32(kPbArg4, fCustom ? kCustomNumbering : 0);
    CallEngine(-kSelFieldProperties, b);
    // An engine error becomes -1, which Streamed rejects, so both callers treat a failed lookup
    // like a field of an unsuitable type.
    return b.GetError() == 0 ? int16_t(b.GetInt32(kPbArg1)) : int16_t(-1);
}

int16_t VRecordStream::OpenReading()
{
    if (fHandle)
        return kFileBusy;
    const int16_t type = FieldType();
    if (Streamed(type)) {
        PluginParamBlock b;
        b.SetInt16(kPbTable, fTable);
        b.SetInt16(kPbField, fField);
        b.SetInt32(kPbArg1, type);
        b.SetInt32(kPbArg4, fCustom ? kCustomNumbering : 0);
        CallEngine(-kSelGetFieldValue, b);
        Handle h = b.GetError() == 0 ? b.GetHandle(kPbValueHandle) : nullptr;
        // An invalid handle is dropped here so that it is neither read nor disposed below.
        if (h && !TbHandleIsValid(h))
            h = nullptr;
        // Any nonzero length passes, negative ones included, since CloseWriting itself uses -1 for
        // long values; the number of bytes is taken from the handle's size.
        if (h && b.GetInt16(kPbValueLength) != 0 && TbHandleGetSize(h) > 0) {
            TbHandleLock(h);
            fHandle = h;
            fUsed = fAllocated = TbHandleGetSize(h);
            fPosition = 0;
            fWriting = false;
            SetError(0);
            return 0;
        }
        // An empty value is not opened: its handle is freed and the caller gets kFileMissing, as
        // for an unsuitable field.
        if (h)
            TbHandleDispose(h);
    }
    SetError(kFileMissing);
    return kFileMissing;
}

int16_t VRecordStream::OpenWriting()
{
    if (fHandle)
        return kFileBusy;
    Handle h = TbHandleNew(0);
    if (!h)
        return KeepNoMemory();
    TbHandleLock(h);
    fHandle = h;
    fPosition = fUsed = fAllocated = 0;
    fWriting = true;
    SetError(0);
    return 0;
}

int16_t VRecordStream::CloseReading()
{
    if (!fHandle)
        return GetError();
    if (fWriting)
        return kStreamNotReading;
    // Having read to the end does not prevent closing. A higher error does, and the stream then
    // keeps its handle until it is cleared or the object is destroyed.
    if (GetError() > kFileEndOfData)
        return GetError();
    Drop();
    SetError(kFileNotOpen);
    return 0;
}

int16_t VRecordStream::CloseWriting(bool setSize)
{
    if (!fHandle)
        return GetError();
    if (!fWriting)
        return kStreamNotSupported;
    if (GetError() > kFileEndOfData)
        return GetError();
    TbHandleUnlock(fHandle);
    // Past 16 bits the length goes as "the handle's size": the handle must then be
    // exactly what was written.
    const bool fits = fUsed <= 32767;
    // For a short value the trim is optional, because the length passed below tells how much of
    // the handle counts. With 40000 bytes written the length goes as -1 and the handle is cut to
    // 40000.
    if (setSize || !fits)
        TbHandleSetSize(fHandle, fUsed);
    int16_t answer = 0;
    const int16_t type = FieldType();
    if (Streamed(type)) {
        PluginParamBlock b;
        b.SetInt16(kPbTable, fTable);
        b.SetInt16(kPbField, fField);
        b.SetInt32(kPbArg1, type);
        b.SetHandle(kPbValueHandle, fHandle);
        b.SetInt16(kPbValueLength, fits ? int16_t(fUsed) : int16_t(-1));
        b.SetInt32(kPbArg4, fCustom ? kCustomNumbering : 0);
        CallEngine(-kSelSetFieldValue, b);
        // If the trim of a long value failed, the handle's size would give a wrong length, so that
        // too is answered as a failure.
        if (b.GetError() != 0 || (!fits && TbHandleGetSize(fHandle) != fUsed))
            answer = kFileCloseFailed;
    } else {
        answer = kFileCloseFailed;
    }
    // The engine keeps a copy: the stream's handle goes in every case.
    Drop();
    // The stream ends as not open even when storing failed; only the return value tells the caller
    // of the failure.
    SetError(kFileNotOpen);
    return answer;
}

int16_t VRecordStream::PutData(const void* source, int32_t count)
{
    if (GetError() != 0)
        return GetError();
    if (!fWriting || !fHandle)
        return kStreamNotSupported;
    if (count <= 0)
        return 0;
    const int64_t end = int64_t(fPosition) + count;
    // Grows to the end of this write plus 1024 bytes. Writing 10 bytes into a new stream allocates
    // 1034, and later writes up to that offset need no resize.
    if (end > fAllocated) {
        if (end + kRecordStreamGrowth > INT32_MAX) {
            SetError(kFileDiskFull);
            return kFileDiskFull;
        }
        // The handle is unlocked around the resize so that its block may move, then locked again
        // before it is dereferenced.
        TbHandleUnlock(fHandle);
        TbHandleSetSize(fHandle, int32_t(end + kRecordStreamGrowth));
        TbHandleLock(fHandle);
        fAllocated = TbHandleGetSize(fHandle);
        if (end > fAllocated) {
            SetError(kFileDiskFull);
            return kFileDiskFull;
        }
    }
    std::memcpy(*fHandle + fPosition, source, size_t(count));
    fPosition = int32_t(end);
    // Going back to overwrite does not shorten the stream: fUsed is the furthest end written, not
    // the current position.
    fUsed = std::max(fUsed, fPosition);
    return 0;
}

int16_t VRecordStream::GetData(void* destination, int32_t* count)
{
    if (!count)
        return kStreamNotReading;
    if (GetError() != 0) {
        *count = 0;
        return GetError();
    }
    if (fWriting || !fHandle) {
        *count = 0;
        return fWriting ? kStreamNotReading : kFileNotOpen;
    }
    // SetPos does not check against the end, so the position may lie past the data; the
    // subtraction below needs this case gone.
    if (fUsed < fPosition || *count < 0) {
        *count = 0;
        SetError(kFileEndOfData);
        return kFileEndOfData;
    }
    int16_t answer = 0;
    // With 100 bytes used, position 90 and 20 asked for, 10 are delivered along with
    // kFileEndOfData. The error stays set, so the next read returns 0 bytes at once.
    if (*count > fUsed - fPosition) {
        *count = fUsed - fPosition;
        SetError(kFileEndOfData);
        answer = kFileEndOfData;
    }
    if (*count > 0)
        std::memcpy(destination, *fHandle + fPosition, size_t(*count));
    fPosition += *count;
    return answer;
}

int16_t VRecordStream::SetSize(int32_t size)
{
    if (GetError() != 0)
        return GetError();
    if (!fWriting || !fHandle)
        return kStreamNotWriting;
    // A negative size is refused without setting the stream's error, so writing can go on; a
    // failed resize below does set it.
    if (size < 0)
        return kFileDiskFull;
    TbHandleUnlock(fHandle);
    TbHandleSetSize(fHandle, size);
    fAllocated = TbHandleGetSize(fHandle);
    TbHandleLock(fHandle);
    if (fAllocated != size) {
        SetError(kFileDiskFull);
        return kFileDiskFull;
    }
    // Growing only reserves room and leaves fUsed as it is. Shrinking cuts data: with 500 bytes
    // used and the position at 500, a size of 200 brings both to 200.
    fUsed = std::min(fUsed, fAllocated);
    fPosition = std::min(fPosition, fAllocated);
    return 0;
}

int16_t VRecordStream::SetPos(int32_t position)
{
    if (PositionClearsError())
        SetError(0);
    // A negative target leaves the position unchanged, and an error that is still set is not
    // overwritten.
    if (position < 0) {
        if (GetError() == 0)
            SetError(kFileEndOfData);
        return kFileEndOfData;
    }
    // There is no upper check: a target past the data is accepted here, and a later GetData
    // reports the end.
    fPosition = position;
    return GetError();
}

int32_t VRecordStream::Find(const void* value, int32_t size)
{
    if (!fHandle || GetError() != 0)
        return 0;
    // The search starts at the current position and does not move it. The result is the offset
    // plus one, so a match at offset 0 gives 1 and stays distinct from 0 for none.
    for (int64_t at = fPosition; at + size <= fUsed; ++at) {
        if (std::memcmp(*fHandle + at, value, size_t(size)) == 0)
            return int32_t(at + 1);
    }
    return 0;
}
