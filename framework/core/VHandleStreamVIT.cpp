// The object stream over a handle.
#include "framework/core/VHandleStreamVIT.h"

#include "toolbox/Memory.h"

int32_t VHandleStreamVIT::GetBytes(void* destination, int32_t length)
{
    if (length < 0)
        length = 0;
    const int32_t left = fData.GetCount() - fPosition;
    fError = 0;
    // With 10 bytes left and 16 asked for, 10 are copied and eofErr is the result; fLastCount then
    // tells the caller how many arrived.
    if (length > left) {
        length = left < 0 ? 0 : left;
        fError = eofErr;
    }
    if (length > 0)
        fData.GetBytes(destination, fPosition, length);
    fLastCount = length;
    fPosition += length;
    return fError;
}

int32_t VHandleStreamVIT::PutBytes(const void* source, int32_t length)
{
    // A write elsewhere is refused before fError and fLastCount are touched, so both still
    // describe the previous operation.
    if (fPosition != fData.GetCount())
        return -1;
    if (length < 0 || fData.AppendBytes(source, length) < 0) {
        fError = memFullErr;
        fLastCount = 0;
        return memFullErr;
    }
    fError = 0;
    fLastCount = length;
    fPosition = fData.GetCount();
    return 0;
}

int32_t VHandleStreamVIT::GetBytesLeft()
{
    return fData.GetCount() - fPosition;
}

void VHandleStreamVIT::SetHandle(Handle h)
{
    fData.AdoptHandle(h);
    fPosition = 0;
}

void VHandleStreamVIT::DetachHandle(Handle* out)
{
    *out = fData.DetachHandle();
    // With the content gone, 0 is the end again, so PutBytes accepts new bytes at once.
    fPosition = 0;
}

int32_t VHandleStreamVIT::SaveObjectToHandle(VStreamableObject* object, Handle* out)
{
    VHandleStreamVIT stream;
    stream.WriteHeader();
    const int32_t result = object->WriteTo(&stream);
    stream.CloseWriting();
    // The handle is delivered whatever WriteTo answered, so the caller has to dispose of it after
    // a failure too.
    stream.DetachHandle(out);
    return result;
}

int32_t VHandleStreamVIT::LoadObjectFromHandle(VStreamableObject* object, Handle h)
{
    VHandleStreamVIT stream;
    // SetHandle makes h the stream's own, so the detach below has to run before the stream is
    // destroyed.
    stream.SetHandle(h);
    stream.ReadHeader();
    const int32_t result = object->ReadFrom(&stream, 0);
    stream.CloseReading();
    // Taken back without disposing: the handle stays the caller's.
    Handle back = nullptr;
    stream.DetachHandle(&back);
    return result;
}
