// The buffered record stream over a memory handle or an open toolbox file.
#include "framework/files/VRecordStream.h"

#include "toolbox/Files.h"
#include "toolbox/Memory.h"

#include <cassert>
#include <limits>

namespace {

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
    if (needed > stream->capacity) {
        const int32_t capacity = int32_t(needed) + kRTPBGrowSlack;
        TbHandleSetSize(stream->handle, stream->base + capacity);
        const OSErr error = TbMemErrorGet();
        if (error != 0 || TbHandleGetSize(stream->handle) != stream->base + capacity) {
            const OSErr code = error != 0 ? error : OSErr(memFullErr);
            KeepError(code);
            return code;
        }
        stream->capacity = capacity;
    }
    TbBytesCopy(buffer, *stream->handle + stream->base + stream->position, count);
    stream->position = int32_t(needed);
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
        int64_t position = offset;
        if (mode == kTbFromEnd)
            position += stream->end;
        else if (mode == kTbFromMark)
            position += stream->position;
        else if (mode != kTbFromStart)
            result = paramErr;
        if (result == 0) {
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
