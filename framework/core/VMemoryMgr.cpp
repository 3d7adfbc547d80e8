// The memory manager over the toolbox layer, and the small owners built on it.
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VIntlMgr.h"

#include "framework/core/VSharedMemory.h"

#include "toolbox/Memory.h"

#include <cstring>
#include <new>

VMemoryMgr* gMemoryMgr = nullptr;

namespace {

// What a lookup of shared memory leaves as the last error when it finds nothing.
constexpr int32_t kSharedMemoryMissing = 100;

// The result is still null while no process-wide manager exists, which is why users of it test the
// pointer before calling.
VMemoryMgr* ManagerOrDefault(VMemoryMgr* manager)
{
    return manager != nullptr ? manager : gMemoryMgr;
}

}  // namespace

// ---- VMemoryMgr: the operations that the interface itself defines

Handle VMemoryMgr::HandleFromShared(const char* name)
{
    // The error is set up front and reset after the bytes are in place, so the early null returns
    // skip the reset.
    SetLastError(kSharedMemoryMissing);
    VSharedMemory block;
    if (!block.Open(name))
        return nullptr;
    const int32_t size = block.GetSize();
    Handle h = NewHandle(size, 0);
    if (h == nullptr)
        return nullptr;
    // The handle stays locked while Read fills it, so its bytes cannot move away from the address
    // passed in.
    LockHandle(h);
    block.Read(*h, size, 0);
    UnlockHandle(h);
    SetLastError(0);
    return h;
}

Handle VMemoryMgr::NewEmptyHandle()
{
    return NewHandle(0, 0);
}

Handle VMemoryMgr::RetainHandle(Handle h)
{
    // Here retaining means making a full copy, so the result is a separate handle that needs its
    // own ReleaseHandle. It can be null when the copy fails.
    return DuplicateHandle(h);
}

void VMemoryMgr::ReleaseHandle(Handle h)
{
    DisposeHandle(h);
}

int32_t VMemoryMgr::GetHandleRefCount(Handle h)
{
    // With retained handles being copies, a handle has one holder, and VMemBlock::MakeUnique then
    // finds nothing to separate.
    return h != nullptr ? 1 : 0;
}

// ---- VMemoryMgr_Mac

Handle VMemoryMgr_Mac::NewHandle(int32_t size, int32_t)
{
    // The second argument has no effect in this manager.
    return TbHandleNew(size);
}

Handle VMemoryMgr_Mac::DuplicateHandle(Handle h)
{
    if (h == nullptr)
        return nullptr;
    Handle copy = h;
    // On failure the layer leaves `copy` on the original: never hand that out.
    if (TbHandleDuplicate(&copy) != noErr || copy == h)
        return nullptr;
    return copy;
}

Handle VMemoryMgr_Mac::NewHandleFromBytes(const void* bytes, int32_t size)
{
    // With null bytes or a size of 0 the handle is still returned, with nothing copied into it.
    Handle h = TbHandleNew(size);
    if (h != nullptr && bytes != nullptr && size > 0)
        TbBytesCopy(bytes, *h, size);
    return h;
}

Handle VMemoryMgr_Mac::NewHandleClear(int32_t size, int32_t)
{
    return TbHandleNewZeroed(size);
}

void VMemoryMgr_Mac::DisposeHandle(Handle h)
{
    TbHandleDispose(h);
}

Ptr VMemoryMgr_Mac::LockHandle(Handle h)
{
    if (h == nullptr)
        return nullptr;
    // The address is read after locking, because an unlocked block may be moved.
    TbHandleLock(h);
    return *h;
}

void VMemoryMgr_Mac::UnlockHandle(Handle h)
{
    TbHandleUnlock(h);
}

uint32_t VMemoryMgr_Mac::GetHandleSize(Handle h)
{
    int32_t size = TbHandleGetSize(h);
    // A negative size becomes 0. Converted directly, -1 would turn into 4294967295.
    return size > 0 ? uint32_t(size) : 0;
}

bool VMemoryMgr_Mac::SetHandleSize(Handle h, int32_t size)
{
    if (h == nullptr || size < 0)
        return false;
    TbHandleSetSize(h, size);
    // The layer may report no error and still keep another size.
    return TbHandleGetSize(h) == size;
}

bool VMemoryMgr_Mac::SetHandleSizeClear(Handle h, int32_t size)
{
    if (h == nullptr)
        return false;
    // The old size must be read before the resize. Growing from 40 to 100 bytes clears bytes 40 to
    // 99, while shrinking clears nothing.
    int32_t before = TbHandleGetSize(h);
    if (!SetHandleSize(h, size))
        return false;
    if (size > before && *h != nullptr)
        std::memset(*h + before, 0, size_t(size - before));
    return true;
}

bool VMemoryMgr_Mac::IsHandleLocked(Handle h)
{
    return (TbHandleGetState(h) & kTbHandleLocked) != 0;
}

Handle VMemoryMgr_Mac::AdoptLockedHandle(Handle h, int32_t)
{
    // The same handle goes back to the caller, unlocked and without a copy.
    TbHandleUnlock(h);
    return h;
}

Handle VMemoryMgr_Mac::AdoptHandle(Handle h, int32_t)
{
    return h;
}

Ptr VMemoryMgr_Mac::NewPtr(int32_t size)
{
    return TbPtrNew(size);
}

Ptr VMemoryMgr_Mac::PtrFromHandle(Handle h)
{
    if (h == nullptr)
        return nullptr;
    // The pointer block is a copy, so the caller still has to dispose of the handle separately.
    int32_t size = TbHandleGetSize(h);
    if (size > 0 && *h == nullptr)
        return nullptr;  // purged: there are no bytes to copy
    Ptr p = TbPtrNew(size);
    if (p != nullptr && size > 0)
        TbBytesCopy(*h, p, size);
    return p;
}

Ptr VMemoryMgr_Mac::NewPtrClear(int32_t size)
{
    return TbPtrNewZeroed(size);
}

void VMemoryMgr_Mac::DisposePtr(Ptr p)
{
    TbPtrDispose(p);
}

uint32_t VMemoryMgr_Mac::FreeMemory()
{
    return TbMemoryFree();
}

// ---- the process's manager

void CreateMemoryMgr()
{
    // A second call keeps the existing manager. If allocation fails, the global stays null instead
    // of an exception being thrown.
    if (gMemoryMgr == nullptr)
        gMemoryMgr = new (std::nothrow) VMemoryMgr_Mac();
}

void DestroyMemoryMgr()
{
    // The character-set tables are handles of this manager: a manager started later
    // must load its own rather than read freed ones.
    if (gMemoryMgr != nullptr)
        StopIntl();
    // Each VMemBlock stores its manager's pointer and uses it in its destructor, so blocks still
    // holding a handle must be gone by now.
    delete gMemoryMgr;
    gMemoryMgr = nullptr;
}

// ---- FillBlock

void FillBlock(void* destination, int32_t length, uint8_t byte)
{
    if (destination == nullptr || length <= 0)
        return;
    auto* p = static_cast<unsigned char*>(destination);
    size_t left = size_t(length);
    // Single bytes are written up to a 4-byte boundary, then whole words, then the rest. Ten bytes
    // starting one short of a boundary take 1 byte, two words and 1 byte. Testing left stops short
    // blocks that end before the boundary.
    while (left > 0 && reinterpret_cast<uintptr_t>(p) % 4 != 0) {
        *p++ = byte;
        --left;
    }
    // The multiplication repeats the byte in all four places: 0xAB becomes 0xABABABAB.
    uint32_t word = uint32_t(byte) * 0x01010101u;
    for (; left >= 4; left -= 4, p += 4)
        std::memcpy(p, &word, 4);
    while (left > 0) {
        *p++ = byte;
        --left;
    }
}

// ---- VMemBlock

VMemBlock::VMemBlock(int32_t size, VMemoryMgr* manager) : fManager(ManagerOrDefault(manager))
{
    if (fManager != nullptr)
        fHandle = fManager->NewHandle(size, 0);
}

VMemBlock::VMemBlock(const void* bytes, int32_t size, VMemoryMgr* manager) : fManager(ManagerOrDefault(manager))
{
    if (fManager != nullptr)
        fHandle = fManager->NewHandleFromBytes(bytes, size);
}

VMemBlock::VMemBlock(int32_t size, uint8_t fill, VMemoryMgr* manager) : fManager(ManagerOrDefault(manager))
{
    if (fManager == nullptr)
        return;
    if (fill == 0) {
        fHandle = fManager->NewHandleClear(size, 0);
        return;
    }
    fHandle = fManager->NewHandle(size, 0);
    if (fHandle != nullptr) {
        // Locking through the block's own counter keeps the count balanced, so construction leaves
        // no lock behind.
        FillBlock(Lock(), size, fill);
        Unlock();
    }
}

VMemBlock::VMemBlock(Handle h, VMemoryMgr* source, VMemoryMgr* target) : fManager(ManagerOrDefault(target))
{
    source = ManagerOrDefault(source);
    if (fManager == nullptr || source == nullptr || h == nullptr)
        return;
    // Within one manager the handle can be retained, but another manager needs its own copy of the
    // bytes. Either way h itself is not taken over and remains the caller's to dispose of.
    if (source == fManager) {
        fHandle = fManager->RetainHandle(h);
        return;
    }
    // Copy from the locked source, and give it back in the state it came in.
    bool wasLocked = source->IsHandleLocked(h);
    Ptr bytes = source->LockHandle(h);
    fHandle = fManager->NewHandleFromBytes(bytes, int32_t(source->GetHandleSize(h)));
    if (!wasLocked)
        source->UnlockHandle(h);
}

VMemBlock::VMemBlock(const VMemBlock& other) : VObject(), fManager(other.fManager)
{
    // What retaining means is up to the manager: a separate copy, or a shared handle that
    // MakeUnique separates later.
    if (fManager != nullptr && other.fHandle != nullptr)
        fHandle = fManager->RetainHandle(other.fHandle);
}

VMemBlock::~VMemBlock()
{
    ReleaseCurrent();
}

void VMemBlock::ReleaseCurrent()
{
    if (fHandle != nullptr && fManager != nullptr) {
        // One unlock is enough however high the count is, since nested locks never reach the
        // manager. fManager is left set because MakeUnique goes on using it after this call.
        if (fLockCount > 0)
            fManager->UnlockHandle(fHandle);
        fManager->ReleaseHandle(fHandle);
    }
    fHandle = nullptr;
    fLockCount = 0;
    fAddress = nullptr;
}

uint32_t VMemBlock::GetSize() const
{
    if (fHandle == nullptr || fManager == nullptr)
        return 0;
    return fManager->GetHandleSize(fHandle);
}

Ptr VMemBlock::Lock()
{
    if (fHandle == nullptr || fManager == nullptr)
        return nullptr;
    // The first lock alone goes to the manager; later ones just raise the count and return the
    // stored address. The count rises even if the address is null, so each Lock on a held handle
    // needs an Unlock.
    if (fLockCount++ == 0)
        fAddress = fManager->LockHandle(fHandle);
    return fAddress;
}

int32_t VMemBlock::Unlock()
{
    // Surplus calls are harmless and return 0. Otherwise the result is the number of locks still
    // held.
    if (fLockCount <= 0)
        return 0;
    if (--fLockCount == 0) {
        fManager->UnlockHandle(fHandle);
        fAddress = nullptr;
    }
    return fLockCount;
}

void VMemBlock::Adopt(Handle h, VMemoryMgr* manager)
{
    // The old handle must be released while fManager is still the manager it belongs to. The block
    // then owns h without retaining it.
    ReleaseCurrent();
    fHandle = h;
    fManager = ManagerOrDefault(manager);
}

Handle VMemBlock::Detach()
{
    Handle h = fHandle;
    if (h != nullptr && fLockCount > 0)
        fManager->UnlockHandle(h);
    fLockCount = 0;
    fAddress = nullptr;
    // The block keeps its manager and gets an empty handle, so it can be resized and written again
    // if that allocation succeeds. The caller owns the old handle, now unlocked.
    fHandle = fManager != nullptr ? fManager->NewEmptyHandle() : nullptr;
    return h;
}

Handle VMemBlock::Surrender(VMemoryMgr** manager)
{
    Handle h = fHandle;
    if (h != nullptr && fLockCount > 0)
        fManager->UnlockHandle(h);
    if (manager != nullptr)
        *manager = fManager;
    // Unlike Detach, this gives up the manager too, so the block holds nothing until Adopt is
    // called. The caller needs the returned manager to dispose of the handle.
    fHandle = nullptr;
    fManager = nullptr;
    fLockCount = 0;
    fAddress = nullptr;
    return h;
}

bool VMemBlock::MoveTo(VMemoryMgr* manager)
{
    manager = ManagerOrDefault(manager);
    if (manager == nullptr || fManager == nullptr)
        return false;
    if (manager == fManager)
        return true;
    int32_t size = int32_t(GetSize());
    Ptr bytes = Lock();
    Handle copy = manager->NewHandleFromBytes(bytes, size);
    Unlock();
    // The copy is made before anything is released, so a failure leaves the block as it was. A
    // null copy is acceptable if there was no handle to move.
    if (copy == nullptr && fHandle != nullptr)
        return false;
    // Reading the count after Unlock leaves out the temporary lock above: two caller locks rise to
    // 3, fall back to 2, and 2 are restored.
    int32_t locks = fLockCount;
    ReleaseCurrent();
    fHandle = copy;
    fManager = manager;
    // Locks taken before the move still hold on the new handle.
    if (locks > 0 && fHandle != nullptr) {
        fAddress = fManager->LockHandle(fHandle);
        fLockCount = locks;
    }
    return true;
}

void VMemBlock::MakeUnique()
{
    if (fHandle == nullptr || fManager == nullptr || fManager->GetHandleRefCount(fHandle) < 2)
        return;
    Handle copy = fManager->DuplicateHandle(fHandle);
    if (copy == nullptr)
        return;
    // ReleaseCurrent clears the count, so it is saved here and put back with a single manager
    // lock. Addresses handed out earlier belong to the old handle and must be fetched again.
    int32_t locks = fLockCount;
    ReleaseCurrent();
    fHandle = copy;
    if (locks > 0) {
        fAddress = fManager->LockHandle(fHandle);
        fLockCount = locks;
    }
}

bool VMemBlock::Resize(int32_t size, bool fillGrowth, uint8_t fill)
{
    if (fHandle == nullptr || fManager == nullptr || size < 0)
        return false;
    // Separating first keeps the resize from reaching other holders of a shared handle.
    MakeUnique();
    int32_t before = int32_t(GetSize());
    if (!fManager->SetHandleSize(fHandle, size))
        return false;
    // Resizing may move the bytes, so the stored address is refreshed. Pointers that callers got
    // from Lock before this must not be reused.
    if (fLockCount > 0)
        fAddress = *fHandle;
    // Growing from 10 to 16 bytes fills bytes 10 to 15.
    if (fillGrowth && size > before) {
        Ptr p = Lock();
        FillBlock(p + before, size - before, fill);
        Unlock();
    }
    return true;
}

bool VMemBlock::SetSize(int32_t size)
{
    return Resize(size, false, 0);
}

bool VMemBlock::SetSize(int32_t size, uint8_t fill)
{
    return Resize(size, true, fill);
}

bool VMemBlock::InRange(int32_t offset, int32_t count) const
{
    // The sum is 64-bit so that a large offset plus count cannot overflow. In a block of 10 bytes,
    // offset 8 with count 2 fits and count 3 does not, while offset 10 with count 0 is still
    // valid.
    return offset >= 0 && count >= 0 && int64_t(offset) + count <= int64_t(GetSize());
}

bool VMemBlock::Read(int32_t offset, void* destination, int32_t count)
{
    if (fHandle == nullptr || !InRange(offset, count))
        return false;
    // An empty read succeeds without touching the destination, but its offset has already had to
    // be in range.
    if (count == 0)
        return true;
    MakeUnique();
    Ptr p = Lock();
    if (p != nullptr)
        TbBytesCopy(p + offset, destination, count);
    // This runs even when p is null, because Lock has counted the call anyway.
    Unlock();
    return p != nullptr;
}

bool VMemBlock::Write(int32_t offset, const void* source, int32_t count)
{
    if (fHandle == nullptr || !InRange(offset, count))
        return false;
    if (count == 0)
        return true;
    // This must come before Lock: the bytes may move to a new handle, and other holders of a
    // shared one should not see the change.
    MakeUnique();
    Ptr p = Lock();
    if (p != nullptr)
        TbBytesCopy(source, p + offset, count);
    Unlock();
    return p != nullptr;
}

// ---- VAutoDispose

VAutoDispose::~VAutoDispose()
{
    // With no manager given, the process-wide one at the time of destruction is used, so the block
    // must have come from it. DisposePtr requires a pointer block, not a handle.
    VMemoryMgr* manager = ManagerOrDefault(fManager);
    if (fBlock != nullptr && manager != nullptr)
        manager->DisposePtr(fBlock);
    fBlock = nullptr;
    fManager = nullptr;
}
