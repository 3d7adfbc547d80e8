/*
 * Keeps object libraries, files that hold reusable form objects, and the list of those open in the
 * program. A single manager creates library files, opens them and owns one document per open
 * library; a document loads its entries, edits them and copies them to the scrap. Each entry is a
 * record in a form list plus a form resource of its own, and loading counts the resources that the
 * entries' objects use, so that a deletion can tell which ones have no other user. Resource calls
 * work on the current store, so methods switch to the library's store first and put the previous
 * one back. Commands, path helpers and a task are the ways in, and they go through the same
 * manager.
 */
#include "design/toolkit/ObjectLibrary.h"

#include "app/VSecurityManager.h"
#include "design/formeditor/FormResource.h"
#include "design/formeditor/ObjectScrap.h"
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/ImageObject.h"
#include "design/formobjects/LayoutObject.h"
#include "design/toolkit/ObjectTransfer.h"
#include "design/toolkit/PictureLibrary.h"
#include "design/toolkit/ObjectLibraryWindow.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/StyleSheets.h"
#include "framework/core/VText.h"
#include "framework/files/VFile.h"
#include "framework/graphics/VPicture.h"
#include "framework/text/IndexedStrings.h"
#include "host/Files.h"
#include "language/runtime/DocumentSelection.h"
#include "storage/PseudoResources.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/IdTable.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Makes a store current for the length of a block and restores the previous one on each way out,
// early returns included. Code inside the block may call PseudoUseResFile freely, since the
// destructor goes back to the store noted at the start. Scopes may nest because they end in
// reverse order.
class StoreScope {
public:
    // The member initializer reads the current store before the body changes it; the other way
    // round the scope would restore its own store.
    explicit StoreScope(int16_t store) : fPrevious(PseudoCurResFile()) { PseudoUseResFile(store); }
    ~StoreScope() { PseudoUseResFile(fPrevious); }
    StoreScope(const StoreScope&) = delete;
    StoreScope& operator=(const StoreScope&) = delete;

private:
    int16_t fPrevious;
};

// These three go through memcpy because the fields lie at arbitrary byte offsets in records, where
// a direct 16 or 32 bit access could be misaligned. Values are kept in the byte order of the
// machine.
int16_t Get16(const void* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void Put16(void* p, int16_t v) { std::memcpy(p, &v, 2); }
void Put32(void* p, int32_t v) { std::memcpy(p, &v, 4); }

constexpr ResType kFontsType = MakeOSType('x', 'f', 'o', 'n');

// Returns one string of an indexed list without its Pascal length byte. The result is empty when
// the length byte stays 0, and callers use that to fall back to fixed text.
std::string ListItem(int16_t list, int16_t item)
{
    uint8_t text[256] = { 0 };
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Both live until the design environment ends (DeleteObjectLibMgr), never into the
// static destructors, where the resource files are gone already.
CObjectLibMgr*& Manager()
{
    static CObjectLibMgr* manager = nullptr;
    return manager;
}

TbTypedIdTable<CObjectLibDoc>& Documents()
{
    // The documents share the kind of the sources of copied objects; the table is
    // their own.
    static auto* ids = new TbTypedIdTable<CObjectLibDoc>(kObjectSourceIdKind);
    return *ids;
}

// Adds a resource of the given size to the current store, filled with zeros when bytes is null. A
// non-null bytes must have at least size bytes behind it. The handle belongs to the store once it
// is added; when adding fails it is disposed of here, so callers have nothing to free.
OSErr AddZeroed(ResType type, int16_t id, int32_t size, const void* bytes = nullptr)
{
    Handle h = TbHandleNewZeroed(size);
    if (!h)
        return kLibNoMemory;
    if (bytes && size > 0)
        std::memcpy(*h, bytes, size_t(size));
    const OSErr err = PseudoAddResource(h, type, id);
    if (err != noErr)
        TbHandleDispose(h);
    return err;
}

// Walks the siblings and, by recursion, their children, and stops at the first object with a
// method. An object counts if it is an EditableObject of kind 12 to 36 or 100 and its method
// number is above 0.
bool HasMethodsIn(const LayoutObject* o)
{
    for (; o; o = o->GetNext()) {
        const int16_t kind = o->GetClassKind();
        if (dynamic_cast<const EditableObject*>(o) && ((kind >= 12 && kind <= 36) || kind == 100)
            && o->GetMethodNumber() > 0)
            return true;
        if (HasMethodsIn(o->GetFirstChild()))
            return true;
    }
    return false;
}

// Visits each object before its children, then goes on to the next sibling. The links are read
// after f returns, so f must not delete or unlink the object it is given.
template <typename F>
void ForEachObject(LayoutObject* o, const F& f)
{
    for (; o; o = o->GetNext()) {
        f(o);
        ForEachObject(o->GetFirstChild(), f);
    }
}

template <typename F>
void ForEachFormObject(LayoutEditor& editor, const F& f)
{
    // lastPage is an index and not a count, so the loop includes it: with lastPage 1 the pages 0
    // and 1 are visited.
    for (int32_t page = 0; page <= editor.fPages.lastPage; ++page)
        ForEachObject(editor.GetPageFirstObject(int16_t(page)), f);
}

// The length byte comes from stored data and is cut to max, so a record with a length of 200 in a
// 31 character field yields 31 characters and doesn't run into the fields behind it.
std::string NameOf(const uint8_t* pascal, int32_t max)
{
    return std::string(reinterpret_cast<const char*>(pascal + 1), std::min<int32_t>(pascal[0], max));
}

// Accepts the extension in all capitals or all small letters; a mixed form such as ".9Il" does not
// count, and NewLibrary then appends the extension to it.
bool IsLibraryPath(const std::string& path)
{
    const std::string ext = fs::path(path).extension().string();
    return ext.size() == 4 && (ext == ".9IL" || ext == ".9il");
}

// The picture reference of item 3 of kinds 18 and 29: ':' or '?' and the id.
bool ItemThreePicture(EditableObject* o, char* mark, int16_t* id)
{
    const int16_t kind = o->GetClassKind();
    if (kind != 18 && kind != 29)
        return false;
    uint8_t text[256] = { 0 };
    o->GetPropertyItem(text, 3);
    // At least one character has to follow the mark, so a lone ':' is no reference.
    if (text[0] < 2 || (text[1] != ':' && text[1] != '?'))
        return false;
    // The number starts after the length byte and the mark. For ":128" the length is 4, the string
    // built from text + 2 has 3 characters, and v becomes 128. Text that isn't a number gives 0
    // and is refused below, as is a value too large for a 16 bit id.
    const int v = std::atoi(std::string(reinterpret_cast<const char*>(text + 2), text[0] - 1).c_str());
    if (v <= 0 || v > 32767)
        return false;
    *mark = char(text[1]);
    *id = int16_t(v);
    return true;
}

} // namespace

// ---- The identifier

CUUID::CUUID() = default;

// Takes at most kLibUuidSize bytes, so a longer resource is cut. A null pointer or a length of 0
// or less copies nothing.
CUUID::CUUID(const void* bytes, int32_t length)
{
    if (bytes && length > 0)
        std::memcpy(fBytes.data(), bytes, size_t(std::min<int32_t>(length, kLibUuidSize)));
}

CUUID::CUUID(const CUUID& other) : VObject(), fBytes(other.fBytes) {}

CUUID& CUUID::operator=(const CUUID& other)
{
    fBytes = other.fBytes;
    return *this;
}

void CUUID::MakeFresh()
{
    uint8_t r[kLibUuidSize] = { 0 };
    size_t got = 0;
    while (got < sizeof r) {
        // getrandom may deliver fewer bytes than asked for, so the loop goes on from what it has
        // got.
        const ssize_t n = getrandom(r + got, sizeof r - got, 0);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    // Version 4, variant 10: the version is the high nibble of the third field (a u16),
    // the variant the top bits of the first of the last eight bytes.
    uint32_t a;
    uint16_t b, c;
    std::memcpy(&a, r, 4);
    std::memcpy(&b, r + 4, 2);
    std::memcpy(&c, r + 6, 2);
    // The mask clears the top nibble and the OR sets it to 4: 0xABCD becomes 0x4BCD. In the same
    // way an r[8] of 0xFF becomes 0xBF on the next line.
    c = uint16_t((c & 0x0FFF) | 0x4000);
    r[8] = uint8_t((r[8] & 0x3F) | 0x80);
    std::memcpy(fBytes.data(), &a, 4);
    std::memcpy(fBytes.data() + 4, &b, 2);
    std::memcpy(fBytes.data() + 6, &c, 2);
    std::memcpy(fBytes.data() + 8, r + 8, 8);
}

// ---- Paths

std::string CompanionPathOf(const std::string& libraryPath)
{
    if (libraryPath.empty())
        return {};
    fs::path p(libraryPath);
    const std::string ext = p.extension().string();
    // A structure file pairs with a different extension than a library does: "Base.7QB" gives
    // "Base.7QR", while any other extension is replaced by kCompanionExtension. Both replace the
    // extension and don't append one, so two files that differ just in their extension can share a
    // companion.
    if (ext == ".7QB" || ext == ".7qb")
        return p.replace_extension(".7QR").string();
    return p.replace_extension(kCompanionExtension).string();
}

// ---- The manager

CObjectLibMgr* TheObjectLibMgr() { return Manager(); }

// Makes the manager on the first call and returns the same one afterwards. The library file type
// is registered at that moment too, unless the type table already knows it with the right
// extension.
CObjectLibMgr* CreateObjectLibMgr()
{
    if (!Manager()) {
        Manager() = new CObjectLibMgr();
        uint8_t ext[256] = { 0 }, desc[256] = { 0 };
        const bool known = FileTypeExtension(kLibraryFileType, ext, desc);
        // The table keeps three characters without the dot.
        if (!known || ext[0] < 3 || std::memcmp(ext + 1, kLibraryExtension + 1, 3) != 0) {
            // Pascal strings: the first byte is the length, 3 for the extension without its dot
            // and 14 for the description.
            const uint8_t e[] = { 3, '9', 'I', 'L' };
            const uint8_t d[] = { 14, 'O', 'b', 'j', 'e', 'c', 't', ' ', 'l', 'i', 'b', 'r', 'a', 'r', 'y' };
            AddFileType(kLibraryFileType, e, d);
        }
    }
    return Manager();
}

// The global pointer is cleared before the delete, so code that runs while the documents are
// closing gets null from TheObjectLibMgr and not a manager that is half destroyed.
void DeleteObjectLibMgr()
{
    CObjectLibMgr* m = Manager();
    Manager() = nullptr;
    delete m;
}

CObjectLibMgr::~CObjectLibMgr()
{
    // CloseLibrary removes the document from fDocs, so taking the last one each time ends the loop
    // without an iterator that the removal would invalidate.
    while (!fDocs.empty())
        CloseLibrary(fDocs.back().get());
}

// Tries a real open and closes it again. Without O_CREAT or O_TRUNC the attempt neither makes a
// missing file, for which it returns false, nor changes an existing one.
bool CObjectLibMgr::CanOpenForWriting(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Writes a new library with one table and an empty form list, and closes it again; OpenLibrary
// opens it afterwards like any other. Returns 0 or an error code, and a failure after the store
// was opened and filled in part deletes the file.
int16_t CObjectLibMgr::CreateLibraryFile(const std::string& path)
{
    const int16_t store = PseudoCreateResFileByPath(path.c_str(), kLibraryFileType, kLibraryCreator);
    OSErr err = PseudoResError();
    if (store <= 0)
        return err != noErr ? err : OSErr(kLibNoMemory);
    if (err != noErr) {
        PseudoCloseResFile(store, false);
        return err;
    }
    const int16_t previous = PseudoCurResFile();
    PseudoUseResFile(store);
    // The program's own tool information, when it has one.
    if (Handle info = TbResourceGet(kLibToolInfoType, 1); info && *info)
        err = AddZeroed(kLibToolInfoType, 0, TbHandleGetSize(info), *info);
    // The two ids tie the records together: the preferences name the table record f, and the table
    // record names the form list t. LoadEntries follows the same chain to find the entries.
    const int16_t f = err == noErr ? PseudoUnique1ID(kLibTableType) : 0;
    const int16_t t = err == noErr ? PseudoUnique1ID(kLibFormListType) : 0;
    std::vector<uint8_t> prefs(kLibPrefsSize, 0);
    // The number of tables, which LoadEntries reads from offset 0 to know how many table ids to
    // follow.
    Put16(&prefs[0], 1);
    Put16(&prefs[2], 4366);
    prefs[4] = prefs[5] = 15;
    Put16(&prefs[10], 4444);
    // Each base offset gets two values of -1, at 4 and 6 bytes past it: for 12 these are the
    // offsets 16 and 18.
    for (int at : { 12, 20, 28, 36, 58 }) {
        Put16(&prefs[size_t(at + 4)], -1);
        Put16(&prefs[size_t(at + 6)], -1);
    }
    Put32(&prefs[44], 54000);
    Put16(&prefs[68], 80);
    prefs[70] = 1;
    std::fill(prefs.begin() + 72, prefs.begin() + 78, uint8_t(1));
    Put16(&prefs[kLibTableListAt], f);
    uint8_t table[kLibTableRecordSize] = { 0 };
    // Offset 4 of the table record holds the form list id, where LoadEntries reads it.
    Put16(table + 4, t);
    uint8_t name[32] = { 6, 'T', 'a', 'b', 'l', 'e', '1' };
    uint8_t users[4] = { 0 };
    ObfuscateUsers(users, sizeof users);
    CUUID id;
    // The identifier is what OpenLibrary compares to recognize a library that is already open, so
    // each new file needs its own.
    id.MakeFresh();
    struct Initial {
        ResType type;
        int16_t id;
        int32_t size;
        const void* bytes;
    };
    // A null pointer in this list means a resource of zeros. For the form list that is a header
    // with an entry count of 0.
    const Initial initial[] = {
        { kLibPrefsType, 0, kLibPrefsSize, prefs.data() },
        { kLibTableType, f, kLibTableRecordSize, table },
        { kLibFormListType, t, kLibFormListHeader, nullptr },
        { kLibTableNamesType, 0, 32, name },
        { kLibMethodsType, 0, 2, nullptr },
        { kLibLibaType, 0, 2, nullptr },
        { kLibLe7qType, 0, 50, nullptr },
        { kLibTipListType, 0, 2, nullptr },
        { kLibUsersType, 0, 4, users },
        { kLibUsersType, 1, 4, users },
        { kLibUuidType, 0, kLibUuidSize, id.Bytes() },
    };
    // The first error ends the run, and both the result of adding and the store's own error state
    // are looked at, so a later success can't hide an earlier failure.
    for (const Initial& r : initial) {
        if (err != noErr)
            break;
        err = AddZeroed(r.type, r.id, r.size, r.bytes);
        if (err == noErr)
            err = PseudoResError();
    }
    if (err == noErr)
        err = PseudoUpdateResFile(store);
    PseudoUseResFile(previous);
    const OSErr closed = PseudoCloseResFile(store, err == noErr);
    if (err != noErr) {
        // A half-made library is no library.
        std::error_code ignored;
        fs::remove(path, ignored);
        return err;
    }
    return closed;
}

// Asks for a place, makes the file there and opens it for writing. Cancelling the dialog returns
// 0, the same as success, so that the command shows no alert.
int16_t CObjectLibMgr::NewLibrary()
{
    uint8_t path[256] = { 0 };
    const std::string proposed = ListItem(kLibraryFileNames, 2) + kLibraryExtension;
    // The length has to fit the one byte of a Pascal string, so a longer proposal is cut to 255
    // characters.
    uint8_t defaultName[256] = { uint8_t(std::min<size_t>(proposed.size(), 255)) };
    std::memcpy(defaultName + 1, proposed.data(), defaultName[0]);
    OSErr resolved = 0;
    if (SelectDocumentToCreate(path, defaultName, true, kLibraryFileType, false, nullptr, false, &resolved) != 0
        || path[0] == 0)
        return 0;
    std::string native = TbMacRomanToUtf8(path + 1, path[0]);
    if (!IsLibraryPath(native))
        native += kLibraryExtension;
    std::error_code e;
    if (fs::exists(native, e)) {
        // An existing file is replaced if no open document uses it, it can be written and its
        // removal succeeds. The tests run in that order, so the file is not touched when one of
        // the first two fails.
        if (FindOpenLibraryByPath(native) || !CanOpenForWriting(native) || !fs::remove(native, e))
            return kLibReplaceFailed;
        // The old companion goes with the old library; otherwise the new library would take over
        // its resources, since the companion is found by name alone.
        fs::remove(CompanionPathOf(native), e);
    }
    const int16_t err = CreateLibraryFile(native);
    if (err != 0)
        return err;
    return OpenLibrary(native, true);
}

// Opens the library at a path, or the one picked in a dialog when the path is empty, and shows its
// window. Returns 0 on success, on cancel, and when the library was open already. In that last
// case the existing document comes to the front and the given task is not attached to it, which
// CObjectLibTask::Hook checks for.
int16_t CObjectLibMgr::OpenLibrary(const std::string& given, bool writable, CObjectLibTask* task)
{
    std::string path = given;
    if (path.empty()) {
        uint8_t p[256] = { 0 };
        DocumentReply reply;
        if (SelectDocumentToOpen(p, kLibraryFileType, false, &reply, nullptr, true) != 0 || p[0] == 0)
            return 0;
        path = TbMacRomanToUtf8(p + 1, p[0]);
    }
    std::error_code e;
    if (!fs::is_regular_file(path, e))
        return kLibOpenAlready;
    if (writable && !CanOpenForWriting(path))
        return kLibOpenAlready;
    // Open as a store of something else (a structure, a library read elsewhere).
    if (!FindOpenLibraryByPath(path)) {
        if (HostShareIsHeld(path))
            return kLibOpenAlready;
        if (CPseudoResManager* m = PseudoResManager())
            for (CPseudoResFile* f = m->ChainStart(); f; f = f->fNext)
                if (f->Path() == path || fs::equivalent(f->Path(), path, e))
                    return kLibOpenAlready;
    }
    TbFileSpec spec {};
    if (TbFileSpecFromPath(path.c_str(), &spec) != noErr)
        return kLibNoMemory;
    CUUID identifier;
    bool hasIdentifier = false;
    {
        const int16_t previous = PseudoCurResFile();
        // The store is opened read-only for a moment, just to fetch the identifier. The bytes are
        // copied into a CUUID before the store closes, since the handle is of no use after that.
        // The document opens its own store later.
        const int16_t store = PseudoOpenResFile(spec, true);
        if (store <= 0) {
            const OSErr err = PseudoResError();
            PseudoUseResFile(previous);
            return err != noErr ? err : OSErr(kLibNoMemory);
        }
        PseudoUseResFile(store);
        if (Handle h = PseudoGet1Resource(kLibUuidType, 0); h && *h && TbHandleGetSize(h) > 0) {
            identifier = CUUID(*h, TbHandleGetSize(h));
            hasIdentifier = true;
        }
        PseudoUseResFile(previous);
        PseudoCloseResFile(store, false);
    }
    // With an identifier the path plays no part: opening a copy of a library that is already open
    // shows the open one, as both files carry the same identifier. Files without one are compared
    // by path.
    CObjectLibDoc* found = hasIdentifier ? FindOpenLibraryByUUID(identifier) : FindOpenLibraryByPath(path);
    if (found) {
        found->ShowWindow();
        return 0;
    }
    // A made-up identifier lives in the document alone and isn't written to the file, so the next
    // opening of that file again compares by path.
    if (!hasIdentifier)
        identifier.MakeFresh();
    auto doc = std::make_unique<CObjectLibDoc>(path, identifier, writable);
    doc->SetTask(task);
    CObjectLibDoc* shown = doc.get();
    // The manager owns the document from here on, which is why the raw pointer was taken before
    // the move. Task and ownership are settled before ShowWindow, as that call loads the entries
    // and opens the window, and code it reaches can already find the document.
    fDocs.push_back(std::move(doc));
    shown->ShowWindow();
    return 0;
}

// Ends a document; a pointer the manager doesn't hold is ignored, so a repeated call does no harm.
// The document leaves the list before it is destroyed, so that searches made during its
// destruction don't return it.
void CObjectLibMgr::CloseLibrary(CObjectLibDoc* doc)
{
    const auto it = std::find_if(fDocs.begin(), fDocs.end(), [&](const auto& d) { return d.get() == doc; });
    if (it == fDocs.end())
        return;
    std::unique_ptr<CObjectLibDoc> taken = std::move(*it);
    fDocs.erase(it);
    taken.reset();
}

CObjectLibDoc* CObjectLibMgr::FindOpenLibraryByUUID(const CUUID& id) const
{
    for (const auto& d : fDocs)
        if (d->Identifier() == id)
            return d.get();
    return nullptr;
}

CObjectLibDoc* CObjectLibMgr::FindOpenLibraryByPath(const std::string& path) const
{
    if (path.empty())
        return nullptr;
    std::error_code e;
    // Equal text is tried first, then whether both names lead to the same file, which catches
    // links and differently written paths. If the file system can't answer, the error code keeps
    // equivalent from throwing and the result is no match.
    for (const auto& d : fDocs)
        if (d->Path() == path || fs::equivalent(d->Path(), path, e))
            return d.get();
    return nullptr;
}

CObjectLibDoc* CObjectLibMgr::FindOpenLibraryByWindow(const CObjectLibWindow* window) const
{
    for (const auto& d : fDocs)
        if (window && d->Window() == window)
            return d.get();
    return nullptr;
}

// Turns the id a document got at registration back into the document. CopyEntryToScrap writes that
// id into the scrap, so a paste can ask whether the source is still open without holding a
// pointer.
CObjectLibDoc* LookUpLibraryDocument(uint32_t documentId) { return Documents().Lookup(documentId); }

// ---- The menu commands

bool NewLibraryCommand()
{
    const int16_t err = CreateObjectLibMgr()->NewLibrary();
    if (err != 0) {
        std::string text = ListItem(kLibraryTexts, 9);
        if (text.empty())
            text = "The object library could not be made.";
        AlertDialogText(text + " (" + std::to_string(err) + ")");
        return false;
    }
    return true;
}

bool OpenLibraryCommand(const std::string& path, bool writable)
{
    // An empty path has to go straight to the manager, which then shows the dialog;
    // OpenLibraryAtPath would return 0 for it without doing anything.
    const int16_t err = path.empty() ? CreateObjectLibMgr()->OpenLibrary("", writable) : OpenLibraryAtPath(path, writable);
    if (err != 0) {
        AlertDialogText("The object library could not be opened (" + std::to_string(err) + ").");
        return false;
    }
    return true;
}

// A library that is already open gets the requested write mode and comes to the front; otherwise
// it is opened. An empty path does nothing and counts as success.
int16_t OpenLibraryAtPath(const std::string& path, bool writable)
{
    CObjectLibMgr* m = CreateObjectLibMgr();
    if (path.empty())
        return 0;
    if (CObjectLibDoc* d = m->FindOpenLibraryByPath(path)) {
        d->SetWritable(writable);
        d->ShowWindow();
        return 0;
    }
    return m->OpenLibrary(path, writable);
}

// Without a manager no library can be open, so the answer is true. An empty path names no library
// and gives false.
bool IsLibraryClosed(const std::string& path)
{
    if (path.empty())
        return false;
    CObjectLibMgr* m = TheObjectLibMgr();
    return !m || !m->FindOpenLibraryByPath(path);
}

// When there is a window the closing goes through it; the manager is asked directly just for a
// document that has none.
void CloseLibraryWindowAtPath(const std::string& path)
{
    CObjectLibMgr* m = TheObjectLibMgr();
    CObjectLibDoc* d = m ? m->FindOpenLibraryByPath(path) : nullptr;
    if (!d)
        return;
    if (CObjectLibWindow* w = d->Window())
        CloseObjectLibWindow(w);
    else
        m->CloseLibrary(d);
}

// ---- The document

CObjectLibDoc::CObjectLibDoc(const std::string& path, const CUUID& identifier, bool writable)
    : fPath(path), fIdentifier(identifier), fWritable(writable)
{
    // The id is taken at construction and given back in the destructor, so it stays the same for
    // the whole life of the document.
    fDocumentId = Documents().Register(this);
}

// The window and the task are let go first, then the id, and the stores are closed last, when
// nobody that works through the document is left.
CObjectLibDoc::~CObjectLibDoc()
{
    if (fWindow) {
        CObjectLibWindow* w = fWindow;
        // The field is cleared before the call, so code that comes back to this document no longer
        // finds the window. The task below is treated the same way.
        fWindow = nullptr;
        ForgetObjectLibWindow(w);
    }
    if (CObjectLibTask* task = fTask) {
        fTask = nullptr;
        task->Stop();
    }
    Documents().Retire(fDocumentId);
    if (fCompanion >= 0 && fCompanionOpenedHere)
        TbResFileClose(fCompanion);
    if (fMainStore > 0) {
        // The record of copied objects must drop this store number before the store closes, or it
        // would name a store that is gone.
        ForgetObjectSourceFile(fMainStore);
        PseudoCloseResFile(fMainStore, fWritable);
    }
}

// Opens the companion and the main store on first use. The attempt is made once: later calls
// return the first outcome, failures included. The result depends on the main store alone, so a
// library whose companion can't be opened still works.
bool CObjectLibDoc::OpenResourceStores()
{
    if (fStoresOpened)
        return fMainStore > 0;
    fStoresOpened = true;
    const std::string companion = CompanionPathOf(fPath);
    fCompanion = TbResFileOpenByName(companion, fWritable ? kTbResPermReadWrite : kTbResPermRead);
    // A missing companion is made on the spot, but just for a library opened for writing.
    if (fCompanion < 0 && fWritable) {
        TbResFileCreateByName(companion);
        fCompanion = TbResFileOpenByName(companion, kTbResPermReadWrite);
    }
    fCompanionOpenedHere = fCompanion >= 0;
    TbFileSpec spec {};
    if (TbFileSpecFromPath(fPath.c_str(), &spec) != noErr)
        return false;
    // Opening a store may change the current one, so the caller's choice is put back.
    const int16_t previous = PseudoCurResFile();
    fMainStore = PseudoOpenResFile(spec, !fWritable);
    PseudoUseResFile(previous);
    // A store that could not be opened for writing lowers the flag, so that later tests and the
    // close in the destructor go by what the store really allows.
    if (fMainStore > 0 && fWritable && !PseudoIsResFileWritable(fMainStore))
        fWritable = false;
    return fMainStore > 0;
}

// Fetches the list from the current store, so the library's store must be current. Returns null
// until LoadEntries has found a table, and also for a list shorter than its header, so callers may
// read the count without a further test. The handle belongs to the store and must not be disposed
// of.
Handle CObjectLibDoc::FormList()
{
    if (fFormListId == 0)
        return nullptr;
    Handle h = PseudoGet1Resource(kLibFormListType, fFormListId);
    return h && *h && TbHandleGetSize(h) >= kLibFormListHeader ? h : nullptr;
}

// Reads the entries of all tables into fItems and counts the resources they use. Both collections
// are cleared first, since a second run would otherwise double the items and the counts.
bool CObjectLibDoc::LoadEntries()
{
    if (!OpenResourceStores())
        return false;
    StoreScope scope(fMainStore);
    fItems.clear();
    fRefs.clear();
    // Set before the data is examined, so a library with damaged preferences isn't read again at
    // each use.
    fLoaded = true;
    Handle prefs = PseudoGet1Resource(kLibPrefsType, 0);
    if (!prefs || !*prefs || TbHandleGetSize(prefs) < kLibTableListAt + 2)
        return false;
    // The loops below fetch other resources and load forms while they still read these bytes. A
    // copy stays valid even if the memory behind the handle moves; the form list below is copied
    // for the same reason.
    const std::vector<uint8_t> p(reinterpret_cast<uint8_t*>(*prefs), reinterpret_cast<uint8_t*>(*prefs) + TbHandleGetSize(prefs));
    const int16_t tables = Get16(p.data());
    for (int16_t k = 0; k < tables; ++k) {
        const size_t at = size_t(kLibTableListAt + kLibTableListStride * k);
        // The stored table count may exceed what the record holds; the loop ends where a table id
        // would no longer fit.
        if (at + 2 > p.size())
            break;
        const int16_t f = Get16(&p[at]);
        Handle table = PseudoGet1Resource(kLibTableType, f);
        if (!table || !*table || TbHandleGetSize(table) < 6)
            continue;
        const int16_t t = Get16(*table + 4);
        // The first usable table becomes the one that adding, renaming and deleting work on
        // through FormList. Entries of further tables are shown as well.
        if (fTableId == 0) {
            fTableId = f;
            fFormListId = t;
        }
        Handle list = PseudoGet1Resource(kLibFormListType, t);
        if (!list || !*list || TbHandleGetSize(list) < kLibFormListHeader)
            continue;
        const std::vector<uint8_t> entries(reinterpret_cast<uint8_t*>(*list), reinterpret_cast<uint8_t*>(*list) + TbHandleGetSize(list));
        // The count is held between 0 and the number of whole entries present: a header that says
        // 5 in a list with room for 3 gives 3, and a negative count gives 0.
        const int32_t count = std::min<int32_t>(std::max<int16_t>(0, Get16(entries.data())),
                                                int32_t((entries.size() - kLibFormListHeader) / kLibEntrySize));
        for (int32_t j = 0; j < count; ++j) {
            const uint8_t* e = entries.data() + kLibFormListHeader + kLibEntrySize * j;
            const int16_t formId = Get16(e + kLibEntryFormIdAt);
            LayoutEditor editor(formId, uint16_t(formId), fMainStore);
            editor.LoadForm();
            // Page 0 isn't enough: an entry's objects are on page 1, so a form without that page
            // is left out, together with forms the editor may not change.
            if (editor.fPages.lastPage < 1 || editor.IsReadOnly())
                continue;
            editor.SetCurrentPage(1);
            AddChooserItem(editor, NameOf(e, 31), formId);
        }
    }
    return true;
}

// Turns a loaded form into an item for the window, with a copy of its preview picture. It must run
// once per entry, because each run also raises the resource counts.
void CObjectLibDoc::AddChooserItem(LayoutEditor& editor, const std::string& name, int16_t formId)
{
    StoreScope scope(fMainStore);
    bool methods = false;
    for (int32_t page = 0; page <= editor.fPages.lastPage && !methods; ++page)
        methods = HasMethodsIn(editor.GetPageFirstObject(int16_t(page)));
    // Counted even when the entry is then not shown, since its objects still use the resources.
    CountFormResources(editor);
    CObjectLibChooserItem item;
    item.name = name;
    item.formId = formId;
    item.hasMethods = methods;
    // The picture is owned by this block and deleted at its end, so its bytes are copied into the
    // item.
    if (std::unique_ptr<VPictData> picture { editor.MakePicture(false, 1, false) }) {
        item.previewWidth = int16_t(picture->GetWidth());
        item.previewHeight = int16_t(picture->GetHeight());
        if (Handle h = picture->GetHandle(); h && *h && TbHandleGetSize(h) > 10)
            item.preview.assign(reinterpret_cast<const uint8_t*>(*h), reinterpret_cast<const uint8_t*>(*h) + TbHandleGetSize(h));
    }
    // Entries with object methods are not shown by a library opened without writing.
    if (fWritable || !methods)
        fItems.push_back(item);
}

// Makes a new entry from the objects on the scrap: a record is appended to the form list, the
// objects are pasted into an empty form, and the form is stored under the new id. If pasting or
// storing fails, the record is taken out again.
bool CObjectLibDoc::AddEntryFromScrap()
{
    if (!fWritable || !OpenResourceStores())
        return false;
    if (!fLoaded)
        LoadEntries();
    // Tested before anything is changed, so an unsuitable scrap leaves the library as it is.
    if (TbScrapGet(nullptr, kObjectsScrapType, nullptr) <= 0)
        return false;
    StoreScope scope(fMainStore);
    Handle list = FormList();
    if (!list)
        return false;
    const int16_t formId = PseudoUnique1ID(kLibFormType);
    const int16_t count = std::max<int16_t>(0, Get16(*list));
    const int32_t size = kLibFormListHeader + kLibEntrySize * (count + 1);
    TbHandleSetSize(list, size);
    // The size is read back to learn whether the list could grow; writing the new record without
    // that would run past its end.
    if (TbHandleGetSize(list) != size)
        return false;
    uint8_t* e = reinterpret_cast<uint8_t*>(*list) + kLibFormListHeader + kLibEntrySize * count;
    std::memset(e, 0, size_t(kLibEntrySize));
    std::string name = ListItem(kLibraryTexts, 7);
    if (name.empty())
        name = "Object";
    // Makes a name such as "Object 12" from the form id, cut to 31 characters so that it fits with
    // its length byte in the 32 bytes of the name field.
    name = (name + " " + std::to_string(formId)).substr(0, 31);
    e[0] = uint8_t(name.size());
    std::memcpy(e + 1, name.data(), name.size());
    Put16(e + kLibEntryFormIdAt, formId);
    Put16(e + 48, 100);
    Put16(e + 172, 10);
    Put16(e + 174, 10);
    int16_t fonts[2] = { 0, 0 };
    {
        // The open structure's font pair.
        const DatabaseContext& c = TheDatabaseContext();
        // The font pair comes from the open structure when there is one, otherwise from the
        // library itself. The inner scope ends with this block, and without the resource both
        // numbers stay 0.
        StoreScope structure(c.open && c.structureRef > 0 ? c.structureRef : fMainStore);
        if (Handle x = PseudoGet1Resource(kFontsType, 0); x && *x && TbHandleGetSize(x) >= 4)
            std::memcpy(fonts, *x, 4);
    }
    PseudoUseResFile(fMainStore);
    // Fetched again, and e worked out anew, because the calls in between may have moved the list
    // in memory and left the old pointers stale.
    list = FormList();
    if (!list)
        return false;
    e = reinterpret_cast<uint8_t*>(*list) + kLibFormListHeader + kLibEntrySize * count;
    // The pair is stored in reverse order: the second number goes to 176 and the first to 178.
    Put16(e + 176, fonts[1]);
    Put16(e + 178, fonts[0]);
    Put16(e + 182, 1);
    Put16(e + 184, 1);
    Put16(e + 188, 100);
    Put16(e + 190, 100);
    e[209] = 0x26;
    Put16(e + 218, 1);
    Put16(e + 222, 10);
    Put16(e + 224, 20);
    Put16(e + 226, 30);
    Put16(e + 228, 40);
    e[268] = 1;
    // The new count is written once the record is complete, and the resource is then marked as
    // changed so that the update writes it.
    Put16(*list, int16_t(count + 1));
    PseudoChangedResource(list);
    OSErr err = PseudoResError();
    bool pasted = false;
    if (err == noErr) {
        LayoutEditor editor(formId, uint16_t(formId), fMainStore);
        // The editor is set up by hand in place of LoadForm, as there is no form resource with
        // this id yet. lastPage 1 goes with two page slots, 0 and 1, and the paste goes to page 1.
        editor.fLook = -1;
        InitFormLayers(&editor.fProperties);
        editor.loaded = true;
        editor.fPages.lastPage = 1;
        editor.fPages.pages.assign(2, { nullptr, nullptr });
        editor.SetCurrentPage(1);
        editor.editable = true;
        pasted = editor.PasteObjects(false);
        Handle form = pasted ? TbHandleNew(0) : nullptr;
        PseudoUseResFile(fMainStore);
        if (form && editor.Save(form)) {
            // After success the store owns the handle. On the failing branches it is still ours
            // and must be disposed of.
            err = PseudoAddResource(form, kLibFormType, formId);
            if (err != noErr)
                TbHandleDispose(form);
            else
                AddChooserItem(editor, name, formId);
        } else {
            if (form)
                TbHandleDispose(form);
            // Tells the two failures apart: objects that were pasted but not saved give the memory
            // error, a paste that failed gives -1.
            err = pasted ? OSErr(kLibNoMemory) : OSErr(-1);
        }
    }
    PseudoUseResFile(fMainStore);
    if (err != noErr) {
        // The entry goes again: the list as it was.
        if ((list = FormList())) {
            // Count and size both go back to their earlier values; the new record was the last
            // one, so cutting the end removes just that.
            Put16(*list, count);
            TbHandleSetSize(list, kLibFormListHeader + kLibEntrySize * count);
            PseudoChangedResource(list);
        }
    }
    PseudoUpdateResFile(fMainStore);
    return err == noErr && PseudoResError() == noErr;
}

// Loads the form once more and releases what each of its objects uses, on all pages, as a
// counterpart to the counting in CountFormResources. The form resource must therefore still exist
// when this is called.
void CObjectLibDoc::ReleaseEntryResources(int16_t formId)
{
    LayoutEditor editor(formId, uint16_t(formId), fMainStore);
    editor.LoadForm();
    ForEachFormObject(editor, [&](LayoutObject* o) { ReleaseObjectResources(o); });
}

bool CObjectLibDoc::DeleteEntry(int16_t formId)
{
    if (!fWritable || !OpenResourceStores())
        return false;
    StoreScope scope(fMainStore);
    if (!FormList())
        return false;
    // Has to come before the form is removed, because the form's objects are what tells which
    // resources it used.
    ReleaseEntryResources(formId);
    PseudoUseResFile(fMainStore);
    // The release edits and updates the store, so the list is fetched after it and not before.
    Handle list = FormList();
    if (!list)
        return false;
    auto* p = reinterpret_cast<uint8_t*>(*list);
    int32_t count = std::min<int32_t>(std::max<int16_t>(0, Get16(p)),
                                      (TbHandleGetSize(list) - kLibFormListHeader) / kLibEntrySize);
    bool found = false;
    for (int32_t i = 0; i < count && !found; ++i)
        if (Get16(p + kLibFormListHeader + kLibEntrySize * i + kLibEntryFormIdAt) == formId) {
            // Closes the gap by moving the later records down by one. With 4 entries and i at 1,
            // the 2 records behind it move. The loop ends at the first match.
            std::memmove(p + kLibFormListHeader + kLibEntrySize * i, p + kLibFormListHeader + kLibEntrySize * (i + 1),
                         size_t(kLibEntrySize * (count - i - 1)));
            --count;
            found = true;
        }
    if (!found)
        return false;
    Put16(p, int16_t(count));
    TbHandleSetSize(list, kLibFormListHeader + kLibEntrySize * count);
    PseudoChangedResource(list);
    if (Handle form = PseudoGet1Resource(kLibFormType, formId))
        PseudoRemoveResource(form);
    const OSErr err = PseudoUpdateResFile(fMainStore);
    // The window's items are brought in line with the stored list, so that no item points at a
    // form that is gone.
    fItems.erase(std::remove_if(fItems.begin(), fItems.end(), [&](const auto& i) { return i.formId == formId; }),
                 fItems.end());
    return err == noErr;
}

bool CObjectLibDoc::RenameEntry(int16_t formId, ConstStringPtr name)
{
    if (!fWritable || !OpenResourceStores() || !name)
        return false;
    StoreScope scope(fMainStore);
    Handle list = FormList();
    if (!list)
        return false;
    auto* p = reinterpret_cast<uint8_t*>(*list);
    const int32_t count = std::min<int32_t>(std::max<int16_t>(0, Get16(p)),
                                            (TbHandleGetSize(list) - kLibFormListHeader) / kLibEntrySize);
    uint8_t stored[32] = { 0 };
    // Names longer than 31 characters are cut. The buffer starts as zeros and is copied whole, so
    // nothing of a longer old name stays behind the new one.
    stored[0] = uint8_t(std::min<int>(name[0], 31));
    std::memcpy(stored + 1, name + 1, stored[0]);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* e = p + kLibFormListHeader + kLibEntrySize * i;
        if (Get16(e + kLibEntryFormIdAt) != formId)
            continue;
        std::memcpy(e, stored, sizeof stored);
        PseudoChangedResource(list);
        const OSErr err = PseudoUpdateResFile(fMainStore);
        // The items hold their own copy of the name, which has to change along with the stored
        // one.
        for (auto& item : fItems)
            if (item.formId == formId)
                item.name = NameOf(stored, 31);
        return err == noErr;
    }
    return false;
}

// The index counts the items in fItems and not the records of the form list. The two can differ,
// since LoadEntries and AddChooserItem leave some entries out.
bool CObjectLibDoc::CopyEntryToScrap(int32_t index)
{
    if (index < 0 || size_t(index) >= fItems.size() || fMainStore <= 0)
        return false;
    const int16_t formId = fItems[size_t(index)].formId;
    LayoutEditor editor(formId, uint16_t(formId), fMainStore);
    editor.LoadForm();
    if (editor.fPages.lastPage < 1 || !editor.SetCurrentPage(1))
        return false;
    bool any = false;
    for (LayoutObject* o = editor.PageFirst(); o; o = o->GetNext()) {
        // CopySelection takes what is selected, so the objects of page 1 are marked first. An
        // empty page copies nothing and returns false.
        o->fSelected = 1;
        any = true;
    }
    if (!any || !editor.CopySelection())
        return false;
    // Joins the copied objects on the scrap and says where they came from: the store, the
    // document's id and the item's index.
    const auto record = WriteLibrarySourceRecord(fMainStore, fDocumentId, int16_t(index));
    return TbScrapPut(kObjectSourceRecordSize, kObjectSourceScrapType, record.data()) == noErr;
}

int16_t CObjectLibDoc::ShowWindow()
{
    if (!fLoaded)
        LoadEntries();
    return OpenObjectLibWindow(this);
}

// ---- Counted references

const CResEntry* CObjectLibDoc::FindResourceRef(ResType type, int16_t id) const
{
    for (const CResEntry& e : fRefs)
        if (e.type == type && e.id == id)
            return &e;
    return nullptr;
}

// One count stands for one use by an object, so two objects with the same picture give 2, even
// within one form.
void CObjectLibDoc::AddResourceRef(ResType type, int16_t id)
{
    for (CResEntry& e : fRefs)
        if (e.type == type && e.id == id) {
            ++e.count;
            return;
        }
    fRefs.push_back(CResEntry { type, id, 1 });
}

void CObjectLibDoc::ReleaseResourceRef(ResType type, int16_t id)
{
    for (auto it = fRefs.begin(); it != fRefs.end(); ++it)
        if (it->type == type && it->id == id) {
            // The entry disappears with its last use. Erasing invalidates the iterator, so the
            // function returns right away; a resource that was never counted is ignored.
            if (--it->count <= 0)
                fRefs.erase(it);
            return;
        }
}

bool CObjectLibDoc::IsResourceShared(ResType type, int16_t id) const
{
    const CResEntry* e = FindResourceRef(type, id);
    return e && e->count > 1;
}

// True also at a count of 1, because the object being released is still counted itself. It must be
// asked before ReleaseResourceRef: with two users the first release sees 2 and keeps the resource,
// the second sees 1 and removes it.
bool CObjectLibDoc::IsUnused(ResType type, int16_t id) const
{
    const CResEntry* e = FindResourceRef(type, id);
    return !e || e->count <= 1;
}

void CObjectLibDoc::CountFormResources(LayoutEditor& editor)
{
    ForEachFormObject(editor, [&](LayoutObject* object) {
        if (auto* o = dynamic_cast<EditableObject*>(object)) {
            // The reference is parsed from the first 32 characters of the format.
            // ReleaseObjectResources cuts at the same length, so that both see the same list id.
            const std::string format = o->DisplayFormat().substr(0, 32);
            int16_t list = 0, item = 0;
            if (ParseTextReference(reinterpret_cast<const uint8_t*>(format.data()), int32_t(format.size()), &list,
                                   &item))
                AddResourceRef(kLibStringListType, list);
            if (o->fStyleSheet > 0)
                AddResourceRef(kLibStyleListType, o->fStyleSheet);
            if (o->fTipId > 0)
                AddResourceRef(kLibTipType, o->fTipId);
            if (o->GetMethodNumber() > 0)
                AddResourceRef(kLibMethodType, o->GetMethodNumber());
            if (o->GetChoiceList() > 0)
                AddResourceRef(kLibChoiceListType, o->GetChoiceList());
            char mark = 0;
            int16_t p = 0;
            if (ItemThreePicture(o, &mark, &p))
                AddResourceRef(kPictureType, p);
        }
        // An image object uses the same count as a picture named in item 3, so a picture used in
        // both ways stays until both users are gone.
        if (auto* image = dynamic_cast<LibraryImageObject*>(object); image && image->fLibraryId > 0)
            AddResourceRef(kPictureType, image->fLibraryId);
    });
}

// Gives up one object's uses and removes a resource when this was its last user. Each part follows
// the same order: ask IsUnused, remove, then lower the count. Where a resource is removed from
// depends on its kind: string lists go from the companion, style sheets and tips from the main
// store.
void CObjectLibDoc::ReleaseObjectResources(LayoutObject* object)
{
    if (auto* o = dynamic_cast<EditableObject*>(object)) {
        const std::string format = o->DisplayFormat().substr(0, 32);
        int16_t list = 0, item = 0;
        if (ParseTextReference(reinterpret_cast<const uint8_t*>(format.data()), int32_t(format.size()), &list, &item)) {
            if (IsUnused(kLibStringListType, list))
                RemoveCompanionResource(fPath, kLibStringListType, list);
            ReleaseResourceRef(kLibStringListType, list);
        }
        if (const int16_t s = o->fStyleSheet; s > 0) {
            if (IsUnused(kLibStyleListType, s)) {
                StoreScope scope(fMainStore);
                // The style sheets share one resource, so dropping one means taking its records
                // out of the list and not removing the resource. The id is at offset 32 of a
                // record.
                if (Handle h = PseudoGet1Resource(kLibStyleListType, kStyleSheetResource);
                    h && *h && TbHandleGetSize(h) >= kStyleSheetHeader) {
                    auto* p = reinterpret_cast<uint8_t*>(*h);
                    int32_t count = std::min<int32_t>(std::max<int16_t>(0, Get16(p)),
                                                      (TbHandleGetSize(h) - kStyleSheetHeader) / kStyleSheetEntrySize);
                    const int32_t before = count;
                    // i stays where it is after a removal, because the next record has moved into
                    // that place and must be tested too.
                    for (int32_t i = 0; i < count;)
                        if (Get16(p + kStyleSheetHeader + kStyleSheetEntrySize * i + 32) == s) {
                            std::memmove(p + kStyleSheetHeader + kStyleSheetEntrySize * i,
                                         p + kStyleSheetHeader + kStyleSheetEntrySize * (i + 1),
                                         size_t(kStyleSheetEntrySize * (count - i - 1)));
                            --count;
                        } else {
                            ++i;
                        }
                    // The store is written just when a record really went.
                    if (count != before) {
                        Put16(p, int16_t(count));
                        Put16(p + 2, int16_t(kStyleSheetEntrySize));
                        TbHandleSetSize(h, kStyleSheetHeader + kStyleSheetEntrySize * count);
                        PseudoChangedResource(h);
                        PseudoUpdateResFile(fMainStore);
                    }
                }
            }
            ReleaseResourceRef(kLibStyleListType, s);
        }
        char mark = 0;
        int16_t p = 0;
        if (ItemThreePicture(o, &mark, &p)) {
            if (IsUnused(kPictureType, p)) {
                // The mark decides where the picture is: ':' means the companion, '?' the picture
                // library in the main store.
                if (mark == ':')
                    RemoveCompanionResource(fPath, kPictureType, p);
                else
                    RemoveLibraryPicture(fMainStore, p);
            }
            ReleaseResourceRef(kPictureType, p);
        }
        if (const int16_t t = o->fTipId; t != 0) {
            // The entry's records of the tip go, whoever else uses the tip: the tip
            // itself stays while it is used.
            StoreScope scope(fMainStore);
            if (Handle h = PseudoGet1Resource(kLibTipListType, 0); h && *h) {
                auto* p8 = reinterpret_cast<uint8_t*>(*h);
                // This list has no count of its own; the number of records follows from the size
                // of the handle. The tip's id is at offset 16 of a record.
                int32_t n = TbHandleGetSize(h) / kLibTipRecordSize;
                const int32_t before = n;
                for (int32_t i = 0; i < n;)
                    if (Get16(p8 + kLibTipRecordSize * i + 16) == t) {
                        // The move takes everything up to the end of the handle, so bytes after
                        // the last whole record shift along with the records.
                        std::memmove(p8 + kLibTipRecordSize * i, p8 + kLibTipRecordSize * (i + 1),
                                     size_t(TbHandleGetSize(h) - kLibTipRecordSize * (i + 1)));
                        --n;
                    } else {
                        ++i;
                    }
                if (n != before) {
                    // Shrinks by the removed records and not to a multiple of the record size: 3
                    // records and 2 further bytes become 2 records and the same 2 bytes.
                    TbHandleSetSize(h, TbHandleGetSize(h) - kLibTipRecordSize * (before - n));
                    PseudoChangedResource(h);
                    PseudoUpdateResFile(fMainStore);
                }
            }
            if (IsUnused(kLibTipType, t))
                RemoveMainResource(fMainStore, kLibTipType, t);
            ReleaseResourceRef(kLibTipType, t);
        }
    }
    if (auto* image = dynamic_cast<LibraryImageObject*>(object); image && image->fLibraryId > 0) {
        if (IsUnused(kPictureType, image->fLibraryId))
            RemoveLibraryPicture(fMainStore, image->fLibraryId);
        ReleaseResourceRef(kPictureType, image->fLibraryId);
    }
}

const std::vector<uint8_t>& CObjectLibMgr::ThumbnailBackdrop()
{
    if (!fBackdropLoaded) {
        // Set before the attempt, so a picture that can't be loaded is not looked for each time;
        // the backdrop then stays empty.
        fBackdropLoaded = true;
        if (Handle h = TbPictureLoad(9001); h && *h && TbHandleGetSize(h) > 10)
            fBackdrop.assign(reinterpret_cast<const uint8_t*>(*h), reinterpret_cast<const uint8_t*>(*h) + TbHandleGetSize(h));
    }
    return fBackdrop;
}

// Returns null when there is no backdrop. Otherwise the pointer leads into the manager and is
// valid until DeleteObjectLibMgr.
const std::vector<uint8_t>* GetLibraryThumbnailBackdrop()
{
    CObjectLibMgr* m = TheObjectLibMgr() ? TheObjectLibMgr() : CreateObjectLibMgr();
    if (!m || m->ThumbnailBackdrop().empty())
        return nullptr;
    return &m->ThumbnailBackdrop();
}

// ---- The library task

CObjectLibTask::CObjectLibTask(VObject* owner, const std::string& name, int32_t stackSize, int32_t value,
                               const std::string& path)
    : VTask(owner, value, 1), fName(name), fStackSize(stackSize), fPath(path), fOpenResult(kLibNotStarted)
{
}

// A document stops its task when it closes. A task that ends first must take itself out of the
// documents, or they would later call Stop through a dangling pointer.
CObjectLibTask::~CObjectLibTask()
{
    if (CObjectLibMgr* m = TheObjectLibMgr())
        for (const auto& doc : m->Documents())
            if (doc->Task() == this)
                doc->SetTask(nullptr);
}

// Opens the library for reading and stays alive while a document holds this task; the document's
// destructor stops it later. The result is kept in fOpenResult, which is kLibNotStarted until this
// has run.
void CObjectLibTask::Hook()
{
    VText path;
    VPath::SetUtf8(path, fPath);
    VFile file(path);
    if (!file.Exists()) {
        fOpenResult = kLibNoFile;
        Stop();
        return;
    }
    CObjectLibMgr* m = TheObjectLibMgr() ? TheObjectLibMgr() : CreateObjectLibMgr();
    fOpenResult = m ? m->OpenLibrary(fPath, false, this) : kLibNoMemory;
    // A library open already keeps its own document: nothing would end this task.
    const bool held = m && std::any_of(m->Documents().begin(), m->Documents().end(),
                                       [&](const auto& doc) { return doc->Task() == this; });
    // Covers an open that failed as well: no document refers to the task then either, so it stops
    // itself.
    if (!held) {
        Stop();
        return;
    }
    EngineYield();
}
