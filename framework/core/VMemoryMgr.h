// VMemoryMgr: the framework's single door to movable and fixed memory, with
// VMemoryMgr_Mac over the toolbox layer's handles; VMemBlock and VAutoDispose, small
// owners of one handle or one fixed block; FillBlock, the framework's byte fill.
//
// Framework code never calls the toolbox for memory directly: it goes through
// gMemoryMgr. The interface foresees reference-counted sharing of handles; the
// toolbox implementation shares nothing and copies instead. Allocation failures
// answer null (or false); the reason is the toolbox's TbMemErrorGet.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>

class VMemoryMgr {
public:
    VMemoryMgr() = default;
    VMemoryMgr(const VMemoryMgr&) = delete;
    VMemoryMgr& operator=(const VMemoryMgr&) = delete;
    virtual ~VMemoryMgr() = default;

    // A handle holding a copy of the memory shared between instances under `name`;
    // null when there is none. Sets the manager's last error (0 when found).
    virtual Handle HandleFromShared(const char* name);
    // `options` is accepted and ignored (callers pass 0 or 1).
    virtual Handle NewHandle(int32_t size, int32_t options) = 0;
    virtual Handle DuplicateHandle(Handle h) = 0;
    // Null bytes give a handle of `size` uninitialised bytes.
    virtual Handle NewHandleFromBytes(const void* bytes, int32_t size) = 0;
    virtual Handle NewEmptyHandle();
    virtual Handle NewHandleClear(int32_t size, int32_t options) = 0;
    virtual void DisposeHandle(Handle h) = 0;
    virtual Ptr LockHandle(Handle h) = 0;
    virtual void UnlockHandle(Handle h) = 0;
    virtual uint32_t GetHandleSize(Handle h) = 0;
    // True only when the handle ends with exactly `size` bytes.
    virtual bool SetHandleSize(Handle h, int32_t size) = 0;
    // As SetHandleSize; the bytes gained by growing are zero.
    virtual bool SetHandleSizeClear(Handle h, int32_t size) = 0;
    virtual bool IsHandleLocked(Handle h) = 0;
    // Takes over a handle that arrives locked: it is unlocked and returned.
    virtual Handle AdoptLockedHandle(Handle h, int32_t flag) = 0;
    virtual Handle AdoptHandle(Handle h, int32_t flag) = 0;
    virtual Ptr NewPtr(int32_t size) = 0;
    // A new fixed block holding a copy of the handle's bytes; null when it cannot be made.
    virtual Ptr PtrFromHandle(Handle h) = 0;
    virtual Ptr NewPtrClear(int32_t size) = 0;
    virtual void DisposePtr(Ptr p) = 0;
    virtual uint32_t FreeMemory() = 0;
    // Sharing: without it, a retain is a copy and a release a dispose.
    virtual Handle RetainHandle(Handle h);
    virtual void ReleaseHandle(Handle h);
    virtual int32_t GetHandleRefCount(Handle h);

    int32_t GetLastError() const { return fLastError; }

protected:
    void SetLastError(int32_t error) { fLastError = error; }

private:
    int32_t fLastError = 0;
};

class VMemoryMgr_Mac : public VMemoryMgr {
public:
    Handle NewHandle(int32_t size, int32_t options) override;
    Handle DuplicateHandle(Handle h) override;
    Handle NewHandleFromBytes(const void* bytes, int32_t size) override;
    Handle NewHandleClear(int32_t size, int32_t options) override;
    void DisposeHandle(Handle h) override;
    Ptr LockHandle(Handle h) override;
    void UnlockHandle(Handle h) override;
    uint32_t GetHandleSize(Handle h) override;
    bool SetHandleSize(Handle h, int32_t size) override;
    bool SetHandleSizeClear(Handle h, int32_t size) override;
    bool IsHandleLocked(Handle h) override;
    Handle AdoptLockedHandle(Handle h, int32_t flag) override;
    Handle AdoptHandle(Handle h, int32_t flag) override;
    Ptr NewPtr(int32_t size) override;
    Ptr PtrFromHandle(Handle h) override;
    Ptr NewPtrClear(int32_t size) override;
    void DisposePtr(Ptr p) override;
    uint32_t FreeMemory() override;
};

// The process's memory manager; null until made and after it is ended.
extern VMemoryMgr* gMemoryMgr;

// Makes gMemoryMgr (a VMemoryMgr_Mac) with the C++ run-time allocator; leaves it
// null when that fails. Does nothing when it already exists.
void CreateMemoryMgr();
// Deletes gMemoryMgr and clears it.
void DestroyMemoryMgr();

// Writes `length` copies of `byte` at `destination` (nothing for length <= 0):
// single bytes up to a 4-byte boundary, then 32-bit words, then the last bytes.
void FillBlock(void* destination, int32_t length, uint8_t byte);

// Owns one handle of a manager. Locks are counted: the first Lock locks the handle,
// the Unlock that brings the count to 0 unlocks it.
class VMemBlock : public VObject {
public:
    // A null manager means gMemoryMgr.
    explicit VMemBlock(int32_t size, VMemoryMgr* manager = nullptr);
    VMemBlock(const void* bytes, int32_t size, VMemoryMgr* manager = nullptr);
    // Fill byte 0 gives a cleared handle; any other byte fills the whole block.
    VMemBlock(int32_t size, uint8_t fill, VMemoryMgr* manager);
    // The same manager retains `h`; another manager gets a copy of its bytes, and
    // `h` is left untouched.
    VMemBlock(Handle h, VMemoryMgr* source, VMemoryMgr* target);
    VMemBlock(const VMemBlock& other);
    VMemBlock& operator=(const VMemBlock&) = delete;
    ~VMemBlock() override;

    uint32_t GetSize() const;
    Ptr Lock();
    // Returns the locks left.
    int32_t Unlock();
    // Releases the current handle and takes `h` of `manager` (null: gMemoryMgr).
    void Adopt(Handle h, VMemoryMgr* manager);
    // The handle, now the caller's; a new empty handle takes its place.
    Handle Detach();
    // The handle and (through `manager`) its manager, now the caller's; nothing is left.
    Handle Surrender(VMemoryMgr** manager);
    // Moves the bytes into a handle of `manager`; false, with nothing changed, when
    // the copy cannot be made.
    bool MoveTo(VMemoryMgr* manager);
    // Replaces a shared handle by a private copy.
    void MakeUnique();

    // Resizes; bytes gained by growing are `fill` in the second form.
    bool SetSize(int32_t size);
    bool SetSize(int32_t size, uint8_t fill);
    // Copies `count` bytes at `offset`; false when the range does not lie inside.
    bool Read(int32_t offset, void* destination, int32_t count);
    bool Write(int32_t offset, const void* source, int32_t count);

    Handle GetHandle() const { return fHandle; }
    Ptr GetAddress() const { return fAddress; }
    VMemoryMgr* GetManager() const { return fManager; }
    int32_t GetLockCount() const { return fLockCount; }

private:
    void ReleaseCurrent();
    bool InRange(int32_t offset, int32_t count) const;
    bool Resize(int32_t size, bool fillGrowth, uint8_t fill);

    Handle fHandle = nullptr;
    VMemoryMgr* fManager = nullptr;
    int32_t fLockCount = 0;
    Ptr fAddress = nullptr;
};

// Owns one fixed block of a manager and disposes it when it ends.
class VAutoDispose : public VObject {
public:
    // A null manager means gMemoryMgr.
    explicit VAutoDispose(Ptr block = nullptr, VMemoryMgr* manager = nullptr) : fBlock(block), fManager(manager) { }
    VAutoDispose(const VAutoDispose&) = delete;
    VAutoDispose& operator=(const VAutoDispose&) = delete;
    ~VAutoDispose() override;

    Ptr Get() const { return fBlock; }
    VMemoryMgr* GetManager() const { return fManager; }

private:
    Ptr fBlock;
    VMemoryMgr* fManager;
};
