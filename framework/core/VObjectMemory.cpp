// Object load and save through handle and pointer streams.
#include "framework/core/VObjectMemory.h"

#include "framework/core/VMemoryMgr.h"
#include "framework/files/VHandleStream.h"
#include "framework/files/VPtrStream.h"

int32_t LoadObjectFromHandle(VObject& object, Handle handle, int32_t param)
{
    VHandleStream stream(handle);
    int32_t status = stream.OpenReading();
    if (status != 0)
        return status;
    int32_t read = object.ReadFromStream(&stream, param);
    int32_t closed = stream.CloseReading();
    return read != 0 ? read : closed;
}

int32_t SaveObjectToHandle(VObject& object, Handle handle, int32_t param)
{
    // A handle stream writes over what the handle holds and ends at the larger of
    // the two; the saved form must not keep an older, longer form's tail.
    if (handle != nullptr && gMemoryMgr != nullptr && !gMemoryMgr->IsHandleLocked(handle))
        gMemoryMgr->SetHandleSize(handle, 0);
    VHandleStream stream(handle);
    int32_t status = stream.OpenWriting();
    if (status != 0)
        return status;
    int32_t written = object.WriteToStream(&stream, param);
    int32_t closed = stream.CloseWriting(true);
    return written != 0 ? written : closed;
}

int32_t LoadObjectFromPtr(VObject& object, const void* bytes, int32_t length, int32_t param)
{
    VPtrStream stream(bytes, length);
    int32_t status = stream.OpenReading();
    if (status != 0)
        return status;
    int32_t read = object.ReadFromStream(&stream, param);
    int32_t closed = stream.CloseReading();
    return read != 0 ? read : closed;
}
