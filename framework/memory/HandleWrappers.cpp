/*
 * Pairs toolbox memory and resource calls with a shared last-error value, so that callers can test
 * a result after the call has returned. Allocation, resizing and disposal go through small checked
 * forms, and the silent forms run those same calls with the memory alert off. Cloning asks for the
 * source's size, allocates a block, then copies the bytes; variants differ in which heap holds the
 * source and the copy. The error must be read straight after the call it belongs to, because a
 * later call may replace it.
 */
#include "framework/memory/HandleWrappers.h"

#include "framework/services/DebuggerServices.h"
#include "framework/services/CacheServices.h"
#include "framework/services/StorageServices.h"
#include "framework/memory/LastError.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

OSErr StoreMemError()
{
    OSErr code = TbMemErrorGet();
    SetLastError(code);
    return code;
}

// Runs one layer call with the memory alert switched off.
template <typename Call>
auto Silently(Call call)
{
    // Calls must not be nested: an inner one would switch the alert back on while the outer one is
    // still running.
    SetMemoryAlertAllowed(false);
    auto result = call();
    SetMemoryAlertAllowed(true);
    return result;
}

// Zero is passed on to the layer, so an empty block still gets a handle; only negative sizes are
// refused here.
Handle NewHandleOrNull(int32_t size) { return size < 0 ? nullptr : TbHandleNew(size); }

// A copy of h in a new handle; `silent` keeps the memory alert away. The source is
// locked while the copy is allocated: a shortage may purge unlocked purgeable blocks,
// and the source must still be there to be copied.
OSErr CloneInto(Handle h, Handle* copy, bool silent)
{
    int32_t size = TbHandleGetSize(h);
    if (OSErr code = StoreMemError(); code != noErr) {
        // Not a handle: nothing to copy, and no empty copy that would pass for one.
        *copy = nullptr;
        return code;
    }
    // The saved state is put back instead of simply unlocking, so a source that was already locked
    // stays locked.
    uint8_t state = TbHandleGetState(h);
    TbHandleLock(h);
    Handle made = silent ? Silently([size] { return NewHandleOrNull(size); }) : NewHandleOrNull(size);
    // Read before the state is restored, so that the code kept is the allocation's.
    OSErr code = StoreMemError();
    TbHandleSetState(h, state);
    if (made != nullptr && size >= 1)
        TbBytesCopy(*h, *made, size);
    *copy = made;
    return code;
}

} // namespace

Handle NewHandleChecked(int32_t size)
{
    Handle h = NewHandleOrNull(size);
    StoreMemError();
    return h;
}

Handle NewHandleSilent(int32_t size)
{
    return Silently([size] { return NewHandleChecked(size); });
}

OSErr SetHandleSizeChecked(Handle h, int32_t size)
{
    TbHandleSetSize(h, size);
    return StoreMemError();
}

OSErr SetHandleSizeSilent(Handle h, int32_t size)
{
    return Silently([h, size] { return SetHandleSizeChecked(h, size); });
}

// Growing from 10 to 16 bytes fills offsets 10 to 15; shrinking or a failed resize fills nothing.
// The block is dereferenced only after the resize, which may have moved it.
OSErr SetHandleSizeFilled(Handle h, int32_t size, uint8_t fill)
{
    int32_t oldSize = TbHandleGetSize(h);
    if (oldSize == size) {
        SetLastError(noErr);
        return noErr;
    }
    OSErr code = SetHandleSizeChecked(h, size);
    if (code == noErr && size > oldSize)
        std::memset(*h + oldSize, fill, size_t(size - oldSize));
    return code;
}

OSErr DisposeHandleChecked(Handle h)
{
    TbHandleDispose(h);
    return StoreMemError();
}

OSErr DisposeHandleVariable(Handle* variable)
{
    // The variable is cleared first, so it is null even when disposal reports an error.
    Handle h = *variable;
    *variable = nullptr;
    return DisposeHandleChecked(h);
}

void LockHandle(Handle h) { TbHandleLock(h); }

void UnlockHandle(Handle h) { TbHandleUnlock(h); }

void MakeHandlePurgeable(Handle h) { TbHandleSetPurgeable(h); }

void MakeHandleUnpurgeable(Handle h) { TbHandleSetNotPurgeable(h); }

OSErr CloneHandle(Handle h, Handle* copy) { return CloneInto(h, copy, false); }

OSErr CloneHandleSilent(Handle h, Handle* copy)
{
    if (CloneInto(h, copy, true) != noErr)
        *copy = nullptr;
    return noErr;
}

bool CloneHandleSilentOk(Handle h, Handle* copy)
{
    // The returned code is always 0, so only the handle tells success from failure.
    CloneHandleSilent(h, copy);
    return *copy != nullptr;
}

void CloneHandleIntoCache(Handle h, Handle* copy, int16_t blockKind)
{
    int32_t size = TbHandleGetSize(h);
    Handle made = nullptr;
    // The error is tested directly, not through StoreMemError, which would change LastError.
    if (TbMemErrorGet() == noErr) {
        // Locked for the same reason as in CloneInto.
        uint8_t state = TbHandleGetState(h);
        TbHandleLock(h);
        made = gCacheServices.NewCacheHandle(size, blockKind);
        TbHandleSetState(h, state);
        if (made != nullptr && size >= 1)
            TbBytesCopy(*h, *made, size);
    }
    *copy = made;
}

void CloneCacheHandle(Handle cacheBlock, Handle* copy, int16_t blockKind)
{
    int32_t size = gCacheServices.GetCacheHandleSize(cacheBlock);
    Handle made = gCacheServices.NewCacheHandle(size, blockKind);
    if (made != nullptr && size >= 1)
        TbBytesCopy(*cacheBlock, *made, size);
    *copy = made;
}

OSErr CloneCacheHandleSilent(Handle cacheBlock, Handle* copy)
{
    int32_t size = gCacheServices.GetCacheHandleSize(cacheBlock);
    Handle made = NewHandleSilent(size);
    // Relies on NewHandleSilent having just stored its code; no other wrapper call may come
    // between.
    if (LastError() != noErr) {
        *copy = nullptr;
        return noErr;
    }
    if (made != nullptr && size >= 1)
        TbBytesCopy(*cacheBlock, *made, size);
    *copy = made;
    return noErr;
}

void DisposeHandleList(Handle* list, int16_t* count)
{
    gDebuggerServices.NotifyBreakManager(*list);
    if (*list != nullptr) {
        // Widened before abs, so -32768 becomes 32768. With 8-byte handles, a count of -3 over a
        // 16-byte block gives min(3, 2) = 2 entries.
        int32_t entries = std::abs(int32_t(*count));
        if (*(*list) != nullptr)
            entries = std::min<int32_t>(entries, TbHandleGetSize(*list) / int32_t(sizeof(Handle)));
        else
            entries = 0;
        // The slot address is worked out anew from the list handle on each pass, so it holds even
        // if a disposal moves the block.
        for (int32_t i = 0; i < entries; ++i) {
            // Entries are read and cleared through memcpy: the block has no alignment
            // promise for Handle.
            char* slot = *(*list) + size_t(i) * sizeof(Handle);
            Handle entry;
            std::memcpy(&entry, slot, sizeof entry);
            Handle none = nullptr;
            std::memcpy(slot, &none, sizeof none);
            DisposeHandleChecked(entry);
        }
        // This disposal's code is the one left in LastError, replacing those of the entries.
        DisposeHandleChecked(*list);
    }
    *list = nullptr;
    *count = 0;
}

Handle GetResourceChecked(ResType type, int16_t id)
{
    Handle h = TbResourceGet(type, id);
    SetLastError(TbResErrorGet());
    return h;
}

OSErr ChangedPseudoResourceChecked(Handle resource, bool updateFile)
{
    gStorageServices.PseudoChangedResource(resource);
    OSErr code = gStorageServices.PseudoResError();
    // A failed marking skips the write and is returned; otherwise the write's own code replaces
    // it.
    if (code == noErr && updateFile) {
        gStorageServices.PseudoUpdateResFile(gStorageServices.StructureResFile());
        code = gStorageServices.PseudoResError();
    }
    SetLastError(code);
    return code;
}

int16_t UniquePseudoResourceId(ResType type) { return gStorageServices.PseudoUnique1ID(type); }
