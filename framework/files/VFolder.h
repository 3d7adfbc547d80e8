// VFolder, a folder of the local file system: creates, deletes, renames and empties
// folders, makes a whole chain of missing folders, finds the user's special folders
// and lists its items. VFileIterator walks the items of a folder one by one as new
// files and folders, filtered by kind, visibility and Mac file type, following
// shortcuts when asked.
//
// A folder's text always ends with "/" (an empty text becomes "/", the root). Its
// full path is computed from the text, never by entering the folder.
//
// Destructive operations (Delete, DeleteContents, DeleteTree) refuse the root, and
// never follow a symbolic link: a link inside a tree is removed, its target stays; a
// folder reached through a link in its own last component is not emptied.
//
// Hidden items are those whose names begin with "."; the iterator delivers them only
// when asked, ListItems never. "." and ".." are never delivered.
#pragma once

#include "framework/core/VList.h"
#include "framework/files/VPath.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

// Iterator options.
enum : int32_t {
    kIterFolders = 2,
    kIterFiles = 4,
    kIterHidden = 8,
    kIterResolve = 16, // a delivered shortcut is replaced by its target
    kIterStored = 32,  // kept, not consulted
};

// Special folders: 0 the user's documents, 1 the start-up (autostart) folder, any
// other the user's configuration folder.
enum : int32_t {
    kSpecialDocuments = 0,
    kSpecialStartup = 1,
    kSpecialAppData = 2,
};

// Where special folders come from: answers the absolute path, or false when it has
// none. The default asks the desktop's folders (host/Folders.h); null means there
// is no such service, and every special folder is then the current folder.
using SpecialFolderProvider = bool (*)(int32_t kind, std::string& folder);
SpecialFolderProvider SetSpecialFolderProvider(SpecialFolderProvider provider);
bool DefaultSpecialFolder(int32_t kind, std::string& folder);

class VFolder : public VPath {
public:
    VFolder();
    explicit VFolder(const VString& path);
    explicit VFolder(const char16_t* path);
    // Pascal string in Mac Roman.
    explicit VFolder(const uint8_t* macPath);
    // C string in ANSI (Windows-1252).
    explicit VFolder(const char* ansiPath);
    VFolder(const VFolder& parent, const VString& name);
    // A special folder, as its absolute path.
    explicit VFolder(int32_t specialKind);
    VFolder(const VFolder& other);
    ~VFolder() override;

    void GetName(VString& out) override;
    // The absolute path; no trailing "/" except for the root.
    void GetFullPath(VString& out) override;
    VFolder* GetParentFolder() override;
    bool IsFolder() const override { return true; }

    void SetPath(const VString& path);
    int16_t SetToSpecialFolder(int32_t kind);

    // 217 when it exists unless replace; with replace it is deleted first (its status
    // on failure: 216 when it holds anything). 209 when it cannot be made.
    int16_t Create(bool replace);
    // 208 missing, 216 not empty, 210 when it cannot be removed (also for the root).
    int16_t Delete();
    // False when it does not exist or cannot be read; hidden items count.
    bool IsEmpty();
    // 208 when missing; the first failure stops: -1 for a file, 216 or 210 for a folder.
    int16_t DeleteContents(bool recursive);
    int16_t DeleteTree(bool keepRoot);
    // 208 when missing or when the rename fails; 219 for a bad name.
    int16_t Rename(const VString& newName);
    // Makes every missing folder of the path; null on the first failure (also when a
    // prefix names a file). The caller owns the result.
    static VFolder* CreatePath(const VString& path);

    int16_t EnterFolder();
    int16_t EnterFolderRemembering();
    int16_t ReturnToRememberedFolder();
    // The text becomes the current folder.
    void SetToCurrentFolder();
    // The folder's volume and folder id in toolbox file specifications; 401 when the
    // folder has no id.
    int16_t GetDirectoryID(int32_t& folderId, int16_t& volume);

    // Items of the folder (names beginning with "." are skipped), sorted by name.
    // Kind 1 files only, 2 folders only, any other both. With `types` a file is
    // listed only when the type registered for its extension is among them. -1 when
    // the folder does not exist or cannot be read. The caller owns the new items.
    int16_t ListItems(const std::vector<OSType>* types, int32_t kind, std::vector<VPath*>& out);
    // The path texts of the listed items (files without extension, folders with "/");
    // false when nothing was listed.
    bool GetItemNames(const std::vector<OSType>* types, int32_t kind, std::vector<std::u16string>& names);
    // The full paths of every file (shortcuts followed); with `recursive`, those of
    // every subfolder after it (a folder reached twice is walked once). One scheduler
    // switch after each item. The start path loses one trailing "/" or ":".
    std::vector<std::u16string> GetAllFilePaths(bool recursive, const VString* start = nullptr);

private:
    void ApplyInvariant();
    bool IsRoot();
    void CollectFilePaths(const std::string& folder, bool recursive, std::vector<std::u16string>& out,
                          std::vector<std::pair<uint64_t, uint64_t>>& seen);

    VFolder* fRemembered = nullptr;
};

class VFileFilter;

class VFileIterator : public VIteratorOf<VPath*>, public VObject {
public:
    // A file type other than 0 makes a filter entry of that type (VFileDialogs.h).
    VFileIterator(VFolder& folder, int32_t options, OSType fileType);
    ~VFileIterator() override;
    VFileIterator(const VFileIterator&) = delete;
    VFileIterator& operator=(const VFileIterator&) = delete;

    // The next item (the caller's), null at the end; a new walk needs First.
    VPath* Next() override;
    VPath* First() override;
    VPath* Current() override { return nullptr; }
    VPath* Previous() override { return nullptr; }
    VPath* Last() override { return nullptr; }
    void SetList(VListOf<VPath*>*) override { }
    int32_t Seek(VPath* const&) override { return 0; }
    void SetPosition(int32_t) override { }
    int32_t GetPosition() const override { return GetIndex(); }

    // The items delivered while the walk runs; 0 before it starts and after it ends.
    int32_t GetIndex() const { return fIndex > 0 ? fCount : 0; }
    bool IsDone() const { return fIndex == -1; }
    // The filter (the iterator's; the previous one is deleted). No filter, or one
    // without types, lets every file through; otherwise a file passes when the
    // filter holds its type or '????'. Folders are not filtered.
    void SetFilter(VFileFilter* filter);

private:
    VPath* ItemOf(const std::string& name, bool isFolder, bool isLink);

    std::string fFolder; // with its trailing "/"
    bool fFolders, fFiles, fHidden, fResolve, fStored;
    bool fLastWasFolder = false;
    VFileFilter* fFilter = nullptr;
    std::vector<std::pair<std::string, std::pair<bool, bool>>> fEntries; // name, folder, link
    size_t fNext = 0;
    int32_t fIndex = -1;
    int32_t fCount = 0;
};
