/*
 * Keeps a list of numbered resources in step with one directory resource, and serves copies of
 * library pictures to the picture cache. A VResLib holds the directory's handle with a remembered
 * count and last id, and AdoptDirectory takes both from the stored bytes again. Adding and
 * removing adopt first, because another writer may have changed the same directory, then edit the
 * handle in place and write its file. Readers go through GetEntry, which checks the index against
 * both the remembered count and the handle's present size. StartPictureLibrary installs the loader
 * in the cache's services and StopPictureLibrary puts the earlier services back.
 */
#include "design/toolkit/PictureLibrary.h"

#include "forms/runtime/InterfaceObjects.h"
#include "framework/core/VArray.h"
#include "framework/memory/HandleWrappers.h"
#include "storage/CPseudoResManager.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Copying bytes avoids any alignment demand on the pointer; the word keeps the machine's own byte
// order.
int16_t ReadWord(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void WriteWord(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }

// The name cut to what an entry holds, the unused rest cleared.
void PutName(uint8_t* entry, ConstStringPtr name)
{
    // A null name gives an empty one. "Logo" becomes the length 4, four characters and 27 zero
    // bytes, so nothing of a longer earlier name stays behind.
    std::memset(entry, 0, 32);
    const uint8_t length = name ? std::min<uint8_t>(name[0], kPictureNameLength) : 0;
    entry[0] = length;
    if (length > 0)
        std::memcpy(entry + 1, name + 1, length);
}

// Marks the resource changed and writes the file that holds it.
void WriteOut(Handle h)
{
    // Nothing is returned on failure; AddItem asks PseudoResError afterwards instead.
    if (PseudoChangedResource(h) != noErr)
        return;
    int16_t ref = -1, typeIndex = 0, entryIndex = 0;
    if (PseudoHomeResFile(h, &ref, &typeIndex, &entryIndex) == noErr)
        PseudoUpdateResFile(ref);
}

// A removed resource's loaded data is no longer the file's: it goes with it. A
// missing resource is no error.
void RemoveStored(ResType type, int16_t id)
{
    // The handle must be looked up before the removal, while the type and id still lead to it.
    Handle loaded = PseudoGetLoadedHandle(type, id);
    if (PseudoRemoveResourceByID(type, id, true) == noErr && loaded != nullptr)
        TbHandleDispose(loaded);
}

} // namespace

// When the directory can be neither found nor created, fDirectory stays null: the count is then 0,
// lookups find nothing and AddItem refuses.
VResLib::VResLib(ResType directoryType, int16_t directoryId, ResType itemType)
    : fDirectoryType(directoryType), fDirectoryId(directoryId), fItemType(itemType)
{
    fDirectory = PseudoGetResource(fDirectoryType, fDirectoryId, false);
    if (fDirectory == nullptr) {
        Handle h = NewHandleChecked(2);
        if (h == nullptr)
            return;
        WriteWord(reinterpret_cast<uint8_t*>(*h), 0);
        if (PseudoAddResource(h, fDirectoryType, fDirectoryId) != noErr) {
            // The handle was not taken by a resource file, so it is still ours to dispose.
            TbHandleDispose(h);
            return;
        }
        fDirectory = h;
        WriteOut(h);
    }
    AdoptDirectory();
}

void VResLib::AdoptDirectory()
{
    if (fDirectory == nullptr)
        return;
    // A damaged directory (its size not that of its count) lists only what it holds.
    const int32_t size = TbHandleGetSize(fDirectory);
    // With a stored count of 5 in a handle of 70 bytes, 5 entries would need 172, so the count
    // becomes (70 - 2) / 34 = 2. A handle too short for the count word gives 0.
    int16_t n = size >= 2 ? ReadWord(reinterpret_cast<uint8_t*>(*fDirectory)) : 0;
    if (n < 0 || 2 + kPictureEntrySize * int32_t(n) > size)
        n = int16_t(std::max<int32_t>(0, (size - 2) / kPictureEntrySize));
    fCount = n;
    // This is the id of the last entry in list order, not the highest id; -1 stands for an empty
    // list.
    fLastId = n > 0 ? GetItemId(int16_t(n - 1)) : -1;
}

// Only the companion list is owned here; the directory handle belongs to the resource file and
// must not be disposed.
VResLib::~VResLib() { delete fCompanions; }

void VResLib::AddCompanionType(OSType type)
{
    if (fCompanions == nullptr)
        fCompanions = new VArrayListOf<int32_t>();
    fCompanions->Add(int32_t(type));
}

int16_t VResLib::GetCount() const { return fDirectory != nullptr ? fCount : 0; }

bool VResLib::HasEntry(int16_t index) const
{
    // Index 2 needs 2 + 34 * 3 = 104 bytes. The widening to 32 bits keeps the product from
    // overflowing for high indexes.
    return fDirectory != nullptr && *fDirectory != nullptr && index >= 0 && index < GetCount()
        && 2 + kPictureEntrySize * (int32_t(index) + 1) <= TbHandleGetSize(fDirectory);
}

// The pointer leads into a relocatable handle, so it must not be kept across a call that may
// resize or move it.
uint8_t* VResLib::GetEntry(int16_t index) const
{
    if (!HasEntry(index))
        return nullptr;
    return reinterpret_cast<uint8_t*>(*fDirectory) + 2 + kPictureEntrySize * int32_t(index);
}

int16_t VResLib::GetItemId(int16_t index) const
{
    const uint8_t* entry = GetEntry(index);
    return entry != nullptr ? ReadWord(entry + 32) : -1;
}

int16_t VResLib::FindIndexOfId(int16_t id) const
{
    for (int16_t i = 0; i < GetCount(); ++i)
        if (GetItemId(i) == id)
            return i;
    return -1;
}

void VResLib::GetItemName(int16_t index, StringPtr name) const
{
    name[0] = 0;
    if (const uint8_t* entry = GetEntry(index)) {
        // The cap keeps a damaged length byte from reading into the id or the next entry.
        const uint8_t length = std::min<uint8_t>(entry[0], kPictureNameLength);
        name[0] = length;
        std::memcpy(name + 1, entry + 1, length);
    }
}

std::string VResLib::GetItemName(int16_t index) const
{
    uint8_t name[256];
    GetItemName(index, name);
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

void VResLib::SetItemName(ConstStringPtr name, int16_t index)
{
    if (uint8_t* entry = GetEntry(index)) {
        PutName(entry, name);
        WriteDirectory();
    }
}

bool VResLib::IsIdFree(int16_t id) const
{
    CPseudoResManager* manager = PseudoResManager();
    if (manager == nullptr)
        return true;
    // Walks from the current file along the chain, so an id used in another open file counts as
    // taken too.
    for (CPseudoResFile* f = manager->CurrentFile(); f != nullptr; f = f->fNext) {
        std::unique_ptr<VWordArray> ids(f->GetIDsOfType(fItemType));
        if (!ids)
            continue;
        for (int32_t i = 0; i < ids->GetCount(); ++i)
            if (ids->Get(i) == id)
                return false;
    }
    return true;
}

int16_t VResLib::NextFreeId() const
{
    // With a last id of 130 the search starts at 131. The 32-bit counter lets the loop end after
    // 32767, where a 16-bit one would wrap to negative ids.
    if (fLastId >= 0) {
        // Never past the last id a picture can have: from there the file chooses.
        for (int32_t id = int32_t(fLastId) + 1; id <= 32767; ++id)
            if (IsIdFree(int16_t(id)))
                return int16_t(id);
    }
    return UniquePseudoResourceId(kPictureType);
}

bool VResLib::AddItem(ConstStringPtr name, int16_t id, Handle data)
{
    // The count as the directory holds it now (another editor may have changed it).
    AdoptDirectory();
    // The count is a signed 16-bit word, so 32767 entries is the limit. The data handle is
    // consumed on failure as well, so a caller must not touch it after a false result.
    if (fDirectory == nullptr || fCount >= 32767) {
        TbHandleDispose(data);
        return false;
    }
    const int32_t oldSize = 2 + kPictureEntrySize * int32_t(fCount);
    // Room is made before the picture is stored, so running out of memory leaves nothing to undo
    // in the file.
    if (SetHandleSizeChecked(fDirectory, oldSize + kPictureEntrySize) != noErr) {
        TbHandleDispose(data);
        return false;
    }
    // The picture first: a directory never lists a picture that was not stored.
    const int16_t lastId = fLastId;
    fLastId = id;
    OSErr error = PseudoAddResource(data, fItemType, id);
    if (error == noErr) {
        WriteOut(data);
        error = PseudoResError();
    }
    if (error != noErr) {
        // The id may already belong to a different resource; only our own handle is taken out
        // again.
        if (PseudoGetLoadedHandle(fItemType, id) == data)
            PseudoRemoveResource(data);
        TbHandleDispose(data);
        SetHandleSizeChecked(fDirectory, oldSize);
        fLastId = lastId;
        // The cleanup calls may set an error of their own, so the first one is put back for the
        // caller.
        SetPseudoResError(error);
        return false;
    }
    PseudoSetResourcePurgeFlag(data);
    // The address is taken only now, since growing the handle or storing the picture may have
    // moved the block.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(*fDirectory);
    ++fCount;
    WriteWord(bytes, fCount);
    uint8_t* entry = bytes + oldSize;
    PutName(entry, name);
    WriteWord(entry + 32, id);
    WriteDirectory();
    return true;
}

void VResLib::DeleteItem(int16_t index)
{
    if (!HasEntry(index))
        return;
    // The id is read first because the companions are stored under it, and because RemoveEntryById
    // searches the directory afresh, where the index may have shifted.
    const int16_t id = GetItemId(index);
    RemoveStored(fItemType, id);
    // This list counts from 1, unlike the 0-based library indexes.
    if (fCompanions != nullptr)
        for (int32_t i = 1; i <= fCompanions->GetCount(); ++i)
            RemoveStored(ResType(fCompanions->GetItem(i)), id);
    RemoveEntryById(id);
}

// Takes out only the first entry with that id and leaves the picture resource alone. The result is
// the index it had, or -1 when it was not listed.
int16_t VResLib::RemoveEntryById(int16_t id)
{
    AdoptDirectory();
    const int16_t index = FindIndexOfId(id);
    if (index < 0)
        return -1;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(*fDirectory);
    uint8_t* entry = bytes + 2 + kPictureEntrySize * int32_t(index);
    // Removing index 1 of 5 moves the 3 entries behind it, 102 bytes, down by one place; the
    // regions overlap, hence memmove. The handle shrinks only after the move, or the last entry
    // would be cut off.
    const int32_t behind = int32_t(fCount - index - 1) * kPictureEntrySize;
    if (behind > 0)
        std::memmove(entry, entry + kPictureEntrySize, size_t(behind));
    --fCount;
    WriteWord(bytes, fCount);
    SetHandleSizeChecked(fDirectory, 2 + kPictureEntrySize * int32_t(fCount));
    WriteDirectory();
    return index;
}

// Takes up the handle but not the count: with 5 remembered and 4 stored the answer is 2, and
// fCount stays 5 until AdoptDirectory is called. A directory that cannot be loaded answers 1, as
// if unchanged.
int16_t VResLib::ReloadDirectory()
{
    Handle h = PseudoGetResource(fDirectoryType, fDirectoryId, false);
    if (h == nullptr)
        return 1;
    fDirectory = h;
    const int16_t n = TbHandleGetSize(h) >= 2 ? ReadWord(reinterpret_cast<uint8_t*>(*h)) : 0;
    return n == fCount ? 1 : (n < fCount ? 2 : 3);
}

bool VResLib::Available(int16_t id) const
{
    ModuleMgr* modules = TheModuleMgr();
    return modules == nullptr || modules->IsObjectAvailable(fItemType, id);
}

Handle VResLib::LoadItem(int16_t index) const { return LoadItemOfType(index, fItemType); }

Handle VResLib::LoadItemOfType(int16_t index, OSType type) const
{
    if (!HasEntry(index))
        return nullptr;
    const int16_t id = GetItemId(index);
    // Availability is asked for the item type even when a companion is wanted, so a withheld
    // picture withholds its companions too.
    if (!Available(id))
        return nullptr;
    return PseudoGetResource(type, id, false);
}

bool VResLib::IsItemHidden(int16_t index, bool negativeHidden) const
{
    if (index < 0 && negativeHidden)
        return true;
    // Without a module manager nothing counts as hidden.
    ModuleMgr* modules = TheModuleMgr();
    return modules != nullptr && !modules->IsObjectReadable(fItemType, GetItemId(index));
}

int16_t VResLib::LockItem(int16_t) { return 1; }

int16_t VResLib::UnlockItem(int16_t) { return 1; }

void VResLib::WriteDirectory()
{
    if (fDirectory != nullptr)
        WriteOut(fDirectory);
}

// ---- The picture cache's library ----------------------------------------------------

Handle LoadLibraryPicture(int16_t id, ConstStringPtr name)
{
    // Drawing never makes a directory: without one there is no library picture.
    if (PseudoResManager() == nullptr || PseudoResManager()->CurrentFile() == nullptr ||
        PseudoGetResource(kPictureDirectoryType, kPictureDirectoryId, false) == nullptr)
        return nullptr;
    // The constructor would create a missing directory, which is why its presence is tested above.
    VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
    int16_t index = library.FindIndexOfId(id);
    // The name is tried only when the id is not listed; the first match in directory order wins.
    // If neither matches, the index stays -1 and LoadItem gives null.
    if (index < 0 && name != nullptr && name[0] > 0) {
        uint8_t entryName[256];
        for (int16_t i = 0; i < library.GetCount() && index < 0; ++i) {
            library.GetItemName(i, entryName);
            if (PseudoSameResName(entryName, name))
                index = i;
        }
    }
    Handle stored = library.LoadItem(index);
    if (stored == nullptr || *stored == nullptr)
        return nullptr;
    // The cache disposes what it is given, so it gets a clone; handing out the stored handle would
    // destroy the resource file's own data. A failed clone leaves null.
    Handle copy = nullptr;
    CloneHandle(stored, &copy);
    return copy;
}

namespace {
PictureCacheServices gPreviousCache;
bool gCacheJoined = false;
} // namespace

void StartPictureLibrary()
{
    PictureCacheServices& cache = ThePictureCacheServices();
    // Only the first start saves the services. A second one would save our own functions as the
    // previous ones, and stopping could no longer restore the original.
    if (!gCacheJoined) {
        gPreviousCache = cache;
        gCacheJoined = true;
    }
    cache.Load = LoadLibraryPicture;
    cache.Free = [](Handle picture) { TbHandleDispose(picture); };
}

void StopPictureLibrary()
{
    if (gCacheJoined) {
        // Without an earlier start this is skipped, since the saved services would still be the
        // default ones.
        ThePictureCacheServices() = gPreviousCache;
        gCacheJoined = false;
    }
}
