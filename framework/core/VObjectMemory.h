// Loading an object from memory and saving it into memory through its own stream
// operations, wrapped in a handle stream or a pointer stream. These are the bodies
// of VObject's LoadFromHandle, SaveToHandle and LoadFromPtr, which every subclass
// inherits unchanged.
//
// Each answers the status of opening the stream when that fails, else the object's
// own result when it is not 0, else the status of closing the stream. An object
// that reads or writes nothing answers -2.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>

int32_t LoadObjectFromHandle(VObject& object, Handle handle, int32_t param);
// The handle ends at exactly the bytes the object wrote: it is emptied first.
int32_t SaveObjectToHandle(VObject& object, Handle handle, int32_t param);
int32_t LoadObjectFromPtr(VObject& object, const void* bytes, int32_t length, int32_t param);
