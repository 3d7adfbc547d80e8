// The structure's picture library: 'PICT' resources under their own ids, listed in
// the library's order with their names by one directory resource ('PIC#' 128):
//     0          count N (16-bit)
//     2 + 34 i   entry i: a Pascal name of at most 31 characters in 32 bytes, then
//                its picture id (16-bit)
// The handle is exactly 2 + 34 N bytes. Companion resources of other types under a
// picture's id (its array description 'PIWZ') go with the picture when it is deleted.
//
// Every change is written to the resource file at once. Indexes are 0-based; an index
// without entry gives -1, null or an empty name.
#pragma once

#include "framework/core/VList.h"
#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>

inline constexpr ResType kPictureDirectoryType = 0x50494323; // 'PIC#'
inline constexpr int16_t kPictureDirectoryId = 128;
inline constexpr ResType kPictureType = 0x50494354; // 'PICT'
inline constexpr ResType kPictureArrayType = 0x5049575A; // 'PIWZ'
inline constexpr int32_t kPictureEntrySize = 34;
inline constexpr int32_t kPictureNameLength = 31;

class VResLib : public VObject {
public:
    // Loads the directory; a missing one is created with count 0 and written.
    VResLib(ResType directoryType, int16_t directoryId, ResType itemType);
    ~VResLib() override;
    VResLib(const VResLib&) = delete;
    VResLib& operator=(const VResLib&) = delete;

    void AddCompanionType(OSType type);
    int16_t GetCount() const;
    // The 34-byte entry in place, to be used at once.
    uint8_t* GetEntry(int16_t index) const;
    int16_t GetItemId(int16_t index) const;
    int16_t FindIndexOfId(int16_t id) const;
    // `name` is a 256-byte Pascal string.
    void GetItemName(int16_t index, StringPtr name) const;
    std::string GetItemName(int16_t index) const;
    void SetItemName(ConstStringPtr name, int16_t index);
    // No resource of the item type holds the id in the open files (listed or not).
    bool IsIdFree(int16_t id) const;
    int16_t NextFreeId() const;
    // Adds the handle as the picture (the library's from then on) and lists it last.
    // False when the directory cannot grow or the resource cannot be stored: the data
    // handle is then disposed and the directory left as it was.
    bool AddItem(ConstStringPtr name, int16_t id, Handle data);
    void DeleteItem(int16_t index);
    int16_t RemoveEntryById(int16_t id);
    // 1 the stored count is the remembered one, 2 it has fewer entries, 3 more.
    int16_t ReloadDirectory();
    // The count taken from the stored directory again (what it holds whole), after
    // another writer changed it.
    void AdoptDirectory();
    Handle LoadItem(int16_t index) const;
    Handle LoadItemOfType(int16_t index, OSType type) const;
    // A module keeps the picture from being read; negativeHidden answers true for a
    // negative index without asking.
    bool IsItemHidden(int16_t index, bool negativeHidden = false) const;
    int16_t LockItem(int16_t index);
    int16_t UnlockItem(int16_t index);

    ResType DirectoryType() const { return fDirectoryType; }
    int16_t DirectoryId() const { return fDirectoryId; }
    ResType ItemType() const { return fItemType; }
    int16_t LastId() const { return fLastId; }

private:
    // Within the count read, and within the handle as it is now: another writer of the
    // same directory may have shrunk it since.
    bool HasEntry(int16_t index) const;
    bool Available(int16_t id) const;
    void WriteDirectory();

    ResType fDirectoryType;
    int16_t fDirectoryId;
    ResType fItemType;
    VArrayListOf<int32_t>* fCompanions = nullptr;
    Handle fDirectory = nullptr;
    int16_t fCount = 0;
    int16_t fLastId = -1;
};

// The library of the open structure as the pictures of form objects and web pages
// reach it (the form runtime's picture cache): by id, else by name.
void StartPictureLibrary();
void StopPictureLibrary();
// A copy of the library picture (the caller's), null when there is none.
Handle LoadLibraryPicture(int16_t id, ConstStringPtr name);
