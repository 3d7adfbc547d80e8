// VPictureValue, the least value of kind 10: picture data in a movable handle that the
// value owns. The graphics framework's picture classes build on it; the arrays of
// pictures only clone and delete such values.
#pragma once

#include "framework/core/VValue.h"
#include "toolbox/Types.h"

#include <cstdint>

class VPictureValue : public VValueSingle {
public:
    // An empty picture (a handle of 0 bytes).
    VPictureValue();
    // Takes a copy of `size` bytes.
    VPictureValue(const void* bytes, int32_t size);
    ~VPictureValue() override;

    // A copy with its own handle; null when the handle cannot be copied.
    VValue* Clone() const override;
    int32_t GetKind() const override { return kValuePicture; }
    // Pictures are not ordered.
    int32_t CompareTo(const VValue&, int32_t = 0, int32_t = kCurrentElement) const override
    {
        return kCompareUnordered;
    }
    // Empties the picture.
    void Clear() override;
    // The source's picture data when it is a picture; else nothing changes.
    void CopyValueFrom(const VValue& source, int32_t index = kCurrentElement) override;

    Handle GetData() const { return fData; }
    int32_t GetDataLength() const;
    // Replaces the data by a copy of the bytes; false when there is no room.
    bool SetData(const void* bytes, int32_t size);

protected:
    // The picture classes keep their data in this handle and replace it themselves.
    Handle& DataHandle() { return fData; }
    const Handle& DataHandle() const { return fData; }

private:
    Handle fData = nullptr;
};
