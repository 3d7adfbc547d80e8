// VBlob (kind 9): an uninterpreted run of bytes in a movable handle, used to carry
// binary data as a value. It converts to and from no other kind, is not ordered and
// has no stream form.
#pragma once

#include "framework/core/VValue.h"
#include "toolbox/Types.h"

#include <cstdint>

class VBlob : public VValueSingle {
public:
    VBlob() = default;
    // A copy of the bytes in a new handle; when none can be had the blob is empty.
    VBlob(const void* bytes, int32_t size);
    ~VBlob() override;

    VValue* Clone() const override;
    bool IsSingle() const override { return false; }
    int32_t GetKind() const override { return kValueBlob; }
    int32_t CompareTo(const VValue& other, int32_t options = 0, int32_t index = kCurrentElement) const override;

    int32_t GetSize() const { return fSize; }
    // Locks the handle and answers its bytes; null without a handle.
    Ptr LockData();
    void UnlockData();

private:
    Handle fData = nullptr;
    int32_t fSize = 0;
};
