// The root class's default behaviours and the reference count.
#include "framework/core/VObject.h"

#include "framework/core/VObjectMemory.h"

#include "framework/core/VFrameworkHeap.h"
#include "toolbox/Debug.h"

#include <cstdlib>
#include <cstring>

namespace {

// Sends a C text to the debug log as a length-prefixed string.
void SendWarning(const char* text)
{
    unsigned char message[256];
    size_t length = std::strlen(text);
    if (length > 255)
        length = 255;
    message[0] = static_cast<unsigned char>(length);
    std::memcpy(message + 1, text, length);
    TbDebugMessage(message);
}

}  // namespace

VObject::VObject(const VObject&)
{
    SendWarning("Warning !!!\nUse of default copy construcutor\nPlease fix this situation as soon as possible");
}

VObject& VObject::operator=(const VObject&)
{
    SendWarning("Warning !!!\nUse of default = operator\nPlease fix this situation as soon as possible");
    return *this;
}

bool VObject::operator==(const VObject&) const
{
    SendWarning("Warning !!!\nUse of default == operator\nPlease fix this situation as soon as possible");
    return false;
}

int32_t VObject::ReadFromStream(VStream*, int32_t)
{
    return kObjectNotStreamable;
}

int32_t VObject::WriteToStream(VStream*, int32_t)
{
    return kObjectNotStreamable;
}

// Loading and saving through memory wrap the stream operations in a handle or
// pointer stream; until those streams exist an object has no memory form.
int32_t VObject::LoadFromHandle(Handle handle, int32_t param)
{
    return LoadObjectFromHandle(*this, handle, param);
}

int32_t VObject::SaveToHandle(Handle handle, int32_t param)
{
    return SaveObjectToHandle(*this, handle, param);
}

int32_t VObject::LoadFromPtr(const void* bytes, int32_t length, int32_t param)
{
    return LoadObjectFromPtr(*this, bytes, length, param);
}

int32_t VObject::QueryInfo(int32_t, int32_t* out)
{
    if (out != nullptr)
        *out = 0;
    return 1;
}

bool VObject::IsValidObject(const void* p)
{
    return gFrameworkHeap != nullptr && gFrameworkHeap->Classify(p) == VFrameworkHeap::kUsedBody;
}

void* VObject::operator new(std::size_t size) noexcept
{
    return std::malloc(size != 0 ? size : 1);
}

void VObject::operator delete(void* p) noexcept
{
    std::free(p);
}

void* VObject::operator new[](std::size_t size) noexcept
{
    return std::malloc(size != 0 ? size : 1);
}

void VObject::operator delete[](void* p) noexcept
{
    std::free(p);
}

int32_t VStreamableObject::ReadFrom(VStreamVIT*, int32_t)
{
    return 0;
}

int32_t VStreamableObject::WriteTo(VStreamVIT*)
{
    return 0;
}

int32_t IRefCountable::Release()
{
    if (--fRefCount > 0)
        return fRefCount;
    // A retain and release made by the destructor must not delete a second time.
    fRefCount = 1;
    delete this;
    return 0;
}
