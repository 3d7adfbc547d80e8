// Blob values.
#include "framework/core/VBlob.h"

#include "framework/core/VMemoryMgr.h"

#include <cstring>

VBlob::VBlob(const void* bytes, int32_t size)
{
    // Each failure path leaves fData null and fSize 0, which is the empty blob. A size of 0 passes
    // this test and still gets a handle, so LockData can answer non-null for it.
    if (size < 0 || gMemoryMgr == nullptr || (bytes == nullptr && size > 0))
        return;
    fData = gMemoryMgr->NewHandle(size, 0);
    if (fData == nullptr)
        return;
    if (size > 0)
        std::memcpy(*fData, bytes, size_t(size));
    fSize = size;
}

VBlob::~VBlob()
{
    if (fData != nullptr && gMemoryMgr != nullptr) {
        gMemoryMgr->UnlockHandle(fData);
        gMemoryMgr->DisposeHandle(fData);
    }
}

VValue* VBlob::Clone() const
{
    if (fData == nullptr)
        return new VBlob;
    // The copy's constructor allocates before it reads these bytes, and an unlocked block could
    // move then, leaving *fData stale as its argument.
    gMemoryMgr->LockHandle(fData);
    VBlob* copy = new VBlob(*fData, fSize);
    gMemoryMgr->UnlockHandle(fData);
    return copy;
}

int32_t VBlob::CompareTo(const VValue&, int32_t, int32_t) const
{
    return kCompareUnordered;
}

Ptr VBlob::LockData()
{
    if (fData == nullptr)
        return nullptr;
    return gMemoryMgr->LockHandle(fData);
}

void VBlob::UnlockData()
{
    if (fData != nullptr)
        gMemoryMgr->UnlockHandle(fData);
}
