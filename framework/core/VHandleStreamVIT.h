// VHandleStreamVIT, the object stream whose bytes live in a growable buffer held in
// a toolbox handle: streamable objects are saved into a handle (to keep in memory or
// store as a resource) and read back from one. Reading and writing go through one
// position; writing only appends.
#pragma once

#include "framework/core/VArray.h"
#include "framework/core/VStreamVIT.h"
#include "toolbox/Types.h"

#include <cstdint>

class VHandleStreamVIT : public VStreamVIT {
public:
    VHandleStreamVIT() : fData(100) { }
    ~VHandleStreamVIT() override = default;

    // A read past the end delivers what is left and answers -39.
    int32_t GetBytes(void* destination, int32_t length) override;
    // Only at the end (-1 elsewhere); -108 when the buffer cannot grow.
    int32_t PutBytes(const void* source, int32_t length) override;
    int32_t GetBytesLeft() override;

    // Disposes the current content and adopts h (null: empty); position 0.
    void SetHandle(Handle h);
    // The content, trimmed, becomes the caller's; a new empty one takes its place.
    void DetachHandle(Handle* out);
    int32_t GetSize() const { return fData.GetCount(); }

    // The header, then the object; *out is a new handle the caller owns. The
    // result is the object's WriteTo.
    static int32_t SaveObjectToHandle(VStreamableObject* object, Handle* out);
    // Reads the object from h, which stays the caller's. The result is ReadFrom's.
    static int32_t LoadObjectFromHandle(VStreamableObject* object, Handle h);

private:
    VDataArray fData;
};
