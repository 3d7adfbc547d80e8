// Object libraries: files of reusable form objects, each entry one form of the
// library's only table, with the resources its objects name.
//
// A library is two stores: the main store (an own resource file, '7QLB'/'7QIN', ".9IL")
// holding the structure-like records, the entry forms, styles ('Stlx' 128), help tips
// ('HE7Q' with their 'LiHe' 0 records), object methods ('CC7Q'), choice lists ('List')
// and the picture library ('PIC#' 128, 'PICT', 'PIWZ'); and the companion store (a
// toolbox resource file ".RSR" beside it) holding the 'STR#' lists and 'PICT' pictures
// that text and picture references name.
//
// The entry list 'TF7Q' t: u16 count, 4 bytes, then 270-byte entries from offset 6
// (Pascal name in 32 bytes at 0, form id at 32). The data are in host order, as the
// byte-order layer hands them over.
#pragma once

#include "framework/core/VObject.h"
#include "framework/core/VTask.h"
#include "toolbox/Types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LayoutEditor;
class LayoutObject;
class VPicture;

inline constexpr OSType kLibraryFileType = MakeOSType('7', 'Q', 'L', 'B');
inline constexpr OSType kLibraryCreator = MakeOSType('7', 'Q', 'I', 'N');
inline constexpr const char* kLibraryExtension = ".9IL";
inline constexpr const char* kCompanionExtension = ".RSR";

inline constexpr ResType kLibToolInfoType = MakeOSType('I', 'N', '7', 'Q');
inline constexpr ResType kLibPrefsType = MakeOSType('P', 'R', '7', 'Q');
inline constexpr ResType kLibTableType = MakeOSType('F', 'I', '7', 'Q');
inline constexpr ResType kLibFormListType = MakeOSType('T', 'F', '7', 'Q');
inline constexpr ResType kLibTableNamesType = MakeOSType('W', 'N', '7', 'Q');
inline constexpr ResType kLibMethodsType = MakeOSType('T', 'P', '7', 'Q');
inline constexpr ResType kLibLibaType = MakeOSType('L', 'I', 'B', 'A');
inline constexpr ResType kLibLe7qType = MakeOSType('L', 'E', '7', 'Q');
inline constexpr ResType kLibTipListType = MakeOSType('L', 'i', 'H', 'e');
inline constexpr ResType kLibTipType = MakeOSType('H', 'E', '7', 'Q');
inline constexpr ResType kLibUsersType = MakeOSType('P', 'A', '7', 'Q');
inline constexpr ResType kLibUuidType = MakeOSType('U', 'U', 'I', 'D');
inline constexpr ResType kLibFormType = MakeOSType('F', 'O', '7', 'Q');
inline constexpr ResType kLibMethodType = MakeOSType('C', 'C', '7', 'Q');
inline constexpr ResType kLibChoiceListType = MakeOSType('L', 'i', 's', 't');
inline constexpr ResType kLibStyleListType = MakeOSType('S', 't', 'l', 'x');
inline constexpr ResType kLibStringListType = MakeOSType('S', 'T', 'R', '#');

inline constexpr int32_t kLibPrefsSize = 3648;
inline constexpr int32_t kLibTableRecordSize = 96;
inline constexpr int32_t kLibTableListAt = 78;
inline constexpr int32_t kLibTableListStride = 14;
inline constexpr int32_t kLibFormListHeader = 6;
inline constexpr int32_t kLibEntrySize = 270;
inline constexpr int32_t kLibEntryFormIdAt = 32;
inline constexpr int32_t kLibTipRecordSize = 18;
inline constexpr int32_t kLibUuidSize = 16;

// The library's texts (title, pop-up items 2-6, entry name 7, rename prompt 8, the
// failure of a new library 9) and the proposed name of a new file (item 2 of the other).
inline constexpr int16_t kLibraryTexts = 22020;
inline constexpr int16_t kLibraryFileNames = 22021;
// An entry with object methods from a library asks before it is pasted (item 10).
inline constexpr int16_t kLibraryMethodsQuestion = 10;
// A picture that its library does not list is named with item 11.
inline constexpr int16_t kLibraryPictureName = 11;
// The file chooser's filter of libraries.
inline constexpr int16_t kLibraryFileFilter = 600;

// The library's identifier: 16 bytes, a version-4 UUID when made fresh.
class CUUID : public VObject {
public:
    CUUID();
    CUUID(const void* bytes, int32_t length);
    CUUID(const CUUID& other);
    CUUID& operator=(const CUUID& other);
    // A fresh version-4 identifier (u32, u16, u16, 8 bytes in host order).
    void MakeFresh();
    const uint8_t* Bytes() const { return fBytes.data(); }
    bool operator==(const CUUID& other) const { return fBytes == other.fBytes; }
    bool operator!=(const CUUID& other) const { return !(*this == other); }

private:
    std::array<uint8_t, kLibUuidSize> fBytes {};
};

// One counted reference to a shared resource of a library.
struct CResEntry {
    ResType type = 0;
    int16_t id = 0;
    int16_t count = 1;
};

// One listed entry of a library.
struct CObjectLibChooserItem {
    std::string name;
    int16_t formId = 0;
    bool hasMethods = false;
    // The preview's size (0 when the form drew nothing).
    int16_t previewWidth = 0, previewHeight = 0;
    // The preview picture's bytes ('PICT'), empty when the form drew nothing.
    std::vector<uint8_t> preview;
    // The thumbnail recorded when the cell is first drawn (the backdrop with the
    // preview fitted in it); null until then. Copies of the item share it.
    mutable std::shared_ptr<VPicture> thumbnail;
};

class CObjectLibWindow;
class CObjectLibTask;

class CObjectLibDoc : public VObject {
public:
    CObjectLibDoc(const std::string& path, const CUUID& identifier, bool writable);
    ~CObjectLibDoc() override;
    CObjectLibDoc(const CObjectLibDoc&) = delete;
    CObjectLibDoc& operator=(const CObjectLibDoc&) = delete;

    const std::string& Path() const { return fPath; }
    const CUUID& Identifier() const { return fIdentifier; }
    bool IsWritable() const { return fWritable; }
    void SetWritable(bool on) { fWritable = on; }
    int16_t MainStore() const { return fMainStore; }
    int16_t CompanionStore() const { return fCompanion; }
    // This document's id in the table of library documents ('ObL4' records name it).
    uint32_t DocumentId() const { return fDocumentId; }
    // Loads the entries when needed and opens or fronts the window.
    int16_t ShowWindow();
    CObjectLibWindow* Window() const { return fWindow; }
    void SetWindow(CObjectLibWindow* w) { fWindow = w; }
    // The task that opened the library, ended when the library closes; null for none.
    CObjectLibTask* Task() const { return fTask; }
    void SetTask(CObjectLibTask* task) { fTask = task; }

    // Done once; later calls answer whether the main store is open.
    bool OpenResourceStores();
    bool LoadEntries();
    bool EntriesLoaded() const { return fLoaded; }
    const std::vector<CObjectLibChooserItem>& Items() const { return fItems; }
    // A new entry of the clipboard's 'OB7Q' objects (their resources come with them).
    bool AddEntryFromScrap();
    bool DeleteEntry(int16_t formId);
    // `name` is a Pascal string; at most 31 characters are kept.
    bool RenameEntry(int16_t formId, ConstStringPtr name);
    // The entry's objects onto the clipboard as 'OB7Q' with the 'ObL4' record of this
    // library; false (nothing on the clipboard) for an index without entry.
    bool CopyEntryToScrap(int32_t index);

    // Reference counting of the shared resources the listed entries use.
    void AddResourceRef(ResType type, int16_t id);
    void ReleaseResourceRef(ResType type, int16_t id);
    bool IsResourceShared(ResType type, int16_t id) const;
    const CResEntry* FindResourceRef(ResType type, int16_t id) const;
    void CountFormResources(LayoutEditor& editor);
    void ReleaseObjectResources(LayoutObject* object);

private:
    void AddChooserItem(LayoutEditor& editor, const std::string& name, int16_t formId);
    Handle FormList();
    void ReleaseEntryResources(int16_t formId);
    // A resource unused by the entries (no reference or only one).
    bool IsUnused(ResType type, int16_t id) const;

    std::string fPath;
    CUUID fIdentifier;
    bool fWritable;
    bool fLoaded = false;
    bool fStoresOpened = false;
    int16_t fMainStore = 0;
    int16_t fCompanion = -1;
    bool fCompanionOpenedHere = false;
    int16_t fTableId = 0;
    int16_t fFormListId = 0;
    uint32_t fDocumentId = 0;
    CObjectLibWindow* fWindow = nullptr;
    CObjectLibTask* fTask = nullptr;
    std::vector<CObjectLibChooserItem> fItems;
    std::vector<CResEntry> fRefs;
};

// Error codes of the library operations.
inline constexpr int16_t kLibReplaceFailed = -54;
inline constexpr int16_t kLibOpenAlready = -38;
inline constexpr int16_t kLibNoMemory = -108;
// A library task's answers: not started yet, no file at its path.
inline constexpr int16_t kLibNotStarted = 1;
inline constexpr int16_t kLibNoFile = -43;

class CObjectLibMgr : public VObject {
public:
    CObjectLibMgr() = default;
    ~CObjectLibMgr() override;
    CObjectLibMgr(const CObjectLibMgr&) = delete;
    CObjectLibMgr& operator=(const CObjectLibMgr&) = delete;

    // Asks for the file (cancel: 0), replaces an existing one, creates and opens it.
    int16_t NewLibrary();
    // Makes the file with the resources of a new library; closed afterwards.
    static int16_t CreateLibraryFile(const std::string& path);
    // path empty: asks for one. A library open already (same 'UUID', or same path
    // without one) is fronted; a new document holds the task given.
    int16_t OpenLibrary(const std::string& path, bool writable, CObjectLibTask* task = nullptr);
    void CloseLibrary(CObjectLibDoc* doc);
    CObjectLibDoc* FindOpenLibraryByUUID(const CUUID& id) const;
    CObjectLibDoc* FindOpenLibraryByPath(const std::string& path) const;
    CObjectLibDoc* FindOpenLibraryByWindow(const CObjectLibWindow* window) const;
    const std::vector<std::unique_ptr<CObjectLibDoc>>& Documents() const { return fDocs; }
    static bool CanOpenForWriting(const std::string& path);

    // Picture 9001 of the program's resources, drawn behind every thumbnail; loaded on
    // the first call, empty when the program has none.
    const std::vector<uint8_t>& ThumbnailBackdrop();

private:
    std::vector<std::unique_ptr<CObjectLibDoc>> fDocs;
    std::vector<uint8_t> fBackdrop;
    bool fBackdropLoaded = false;
};

// A library opened read-only from a process of its own: when its process starts, a
// library file at the path is opened (not writable) by a document that holds the task
// and ends it when the library closes; without a file, or when the library was open
// already (no document holds the task then), the task ends itself.
class CObjectLibTask : public VTask {
public:
    CObjectLibTask(VObject* owner, const std::string& name, int32_t stackSize, int32_t value, const std::string& path);
    // A document still holding the task forgets it.
    ~CObjectLibTask() override;
    CObjectLibTask(const CObjectLibTask&) = delete;
    CObjectLibTask& operator=(const CObjectLibTask&) = delete;

    // Its process, with the task's stack size.
    void Start() override { StartWithStack(fStackSize); }
    void Hook() override;
    const std::string& Name() const { return fName; }
    const std::string& Path() const { return fPath; }
    int32_t StackSize() const { return fStackSize; }
    // What opening the library answered (0 opened); kLibNotStarted before the start,
    // kLibNoFile when no file was at the path.
    int16_t OpenResult() const { return fOpenResult; }

private:
    std::string fName;
    int32_t fStackSize;
    std::string fPath;
    int16_t fOpenResult;
};
CObjectLibMgr* TheObjectLibMgr();
// The manager's thumbnail backdrop (made when there is no manager yet); null when the
// program has no picture 9001.
const std::vector<uint8_t>* GetLibraryThumbnailBackdrop();
CObjectLibMgr* CreateObjectLibMgr();
void DeleteObjectLibMgr();

// The library document of an 'ObL4' document id; null for one not open.
CObjectLibDoc* LookUpLibraryDocument(uint32_t documentId);

// Design menu commands: New > Object Library..., Open > Object Library...
bool NewLibraryCommand();
bool OpenLibraryCommand(const std::string& path, bool writable);
int16_t OpenLibraryAtPath(const std::string& path, bool writable);
bool IsLibraryClosed(const std::string& path);
void CloseLibraryWindowAtPath(const std::string& path);
// The companion store's path of a library: its extension replaced by ".RSR".
std::string CompanionPathOf(const std::string& libraryPath);
