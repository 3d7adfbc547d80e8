// The least picture value.
#include "framework/core/VPictureValue.h"

#include "framework/core/VMemoryMgr.h"

#include <cstring>

// Starts with an allocated handle of 0 bytes. A failed allocation leaves fData null, which is why
// Clone, Clear, GetDataLength and SetData test it before use.
VPictureValue::VPictureValue()
{
    fData = gMemoryMgr->NewHandle(0, 0);
}

VPictureValue::VPictureValue(const void* bytes, int32_t size)
{
    fData = gMemoryMgr->NewHandleFromBytes(bytes, size);
}

VPictureValue::~VPictureValue()
{
    gMemoryMgr->DisposeHandle(fData);
}

VValue* VPictureValue::Clone() const
{
    auto* copy = new VPictureValue();
    if (copy == nullptr)
        return nullptr;
    Handle data = fData != nullptr ? gMemoryMgr->DuplicateHandle(fData) : nullptr;
    // A null duplicate is a failure only when there was a handle to copy; a source without one
    // gives a copy without one.
    if (fData != nullptr && data == nullptr) {
        delete copy;
        return nullptr;
    }
    // The constructor already gave the copy an empty handle, which would leak if it were simply
    // overwritten.
    gMemoryMgr->DisposeHandle(copy->fData);
    copy->fData = data;
    copy->fNull = fNull;
    return copy;
}

void VPictureValue::Clear()
{
    if (fData != nullptr)
        gMemoryMgr->SetHandleSize(fData, 0);
    fNull = false;
}

void VPictureValue::CopyValueFrom(const VValue& source, int32_t)
{
    if (source.GetKind() != kValuePicture || &source == this)
        return;
    const auto* picture = dynamic_cast<const VPictureValue*>(&source);
    if (picture == nullptr)
        return;
    // Duplicated before the old handle is disposed, so a failed copy leaves this value with its
    // former picture.
    Handle data = picture->fData != nullptr ? gMemoryMgr->DuplicateHandle(picture->fData) : nullptr;
    if (picture->fData != nullptr && data == nullptr)
        return;
    gMemoryMgr->DisposeHandle(fData);
    fData = data;
    fNull = source.IsNull();
}

int32_t VPictureValue::GetDataLength() const
{
    return fData != nullptr ? int32_t(gMemoryMgr->GetHandleSize(fData)) : 0;
}

bool VPictureValue::SetData(const void* bytes, int32_t size)
{
    if (size < 0)
        return false;
    if (fData == nullptr) {
        fData = gMemoryMgr->NewHandleFromBytes(bytes, size);
        return fData != nullptr;
    }
    if (!gMemoryMgr->SetHandleSize(fData, size))
        return false;
    // The master pointer is read after the resize, which may move the block. Null bytes only
    // resize: the old bytes stay up to the new size.
    if (size > 0 && bytes != nullptr)
        std::memcpy(*fData, bytes, size_t(size));
    return true;
}
