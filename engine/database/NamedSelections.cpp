/*
 * Keeps table selections under names, each as a cache block linked into the interprocess list or
 * the list of the process that made it. Copying duplicates the table's storage in memory, while
 * cutting takes the storage itself, or the file of a paged selection, away from the table. Using a
 * name puts that storage or file back, and a cut record is cleared afterwards. The folder of a
 * file-backed record is not in the block but in gFolders, keyed by the record's handle, so the two
 * must be created and dropped together. StartNamedSelections installs the hooks through which
 * other parts of the engine reach this code.
 */
#include "engine/database/NamedSelections.h"

#include "app/ProcessGlobals.h"
#include "app/ProcessTable.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/NamedSets.h"
#include "engine/database/RecordBitmaps.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/CurrentRecord.h"
#include "engine/services/EngineServices.h"
#include "framework/memory/LastError.h"
#include "framework/text/TextCompare.h"
#include "host/Files.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int32_t kNextAt = 0;
constexpr int32_t kNameAt = 4;
constexpr int32_t kTableAt = 86;
constexpr int32_t kCountAt = 88;
constexpr int32_t kPositionAt = 92;
constexpr int32_t kFileFlagAt = 96;
constexpr int32_t kBitmapFlagAt = 97;
constexpr int32_t kCutFlagAt = 98;
constexpr int32_t kStorageAt = 100;
// The length byte at 4 and 80 characters end at byte 84, just below the table number at 86, so a
// longer name would overwrite it.
constexpr int32_t kNameLimit = 80;
constexpr OSErr kIoErr = -36;
constexpr OSErr kEofErr = -39;

// Link puts new records in front, so each list runs from the newest record to the oldest.
Handle gInterprocess = nullptr;
std::map<int16_t, Handle> gProcessLists;
// The folder of each record's file (the folder of the selection it was cut from).
std::map<Handle, std::string> gFolders;

// The handle is dereferenced at each call, so code here keeps handles and not addresses that a
// resize could change.
uint8_t* Bytes(Handle h) { return reinterpret_cast<uint8_t*>(*h); }
int32_t SizeOf(Handle h) { return h == nullptr || *h == nullptr ? 0 : GetCacheHandleSize(h); }

// memcpy reads the field without any demand on alignment or on the type of the block's bytes.
int32_t Get32(Handle h, int32_t at)
{
    int32_t v;
    std::memcpy(&v, Bytes(h) + at, 4);
    return v;
}
void Put32(Handle h, int32_t at, int32_t v) { std::memcpy(Bytes(h) + at, &v, 4); }
Handle HandleAt(Handle h, int32_t at) { return TbHandleFrom32(uint32_t(Get32(h, at))); }
// A null handle is stored as 0, which is also what a freshly zeroed record holds, and the list
// loops stop on it.
void PutHandle(Handle h, int32_t at, Handle v) { Put32(h, at, v ? int32_t(TbHandleTo32(v)) : 0); }

// The length byte is bounded to 80 so that a wrong one cannot make the read run past the name
// field.
std::string NameOf(Handle record)
{
    const uint8_t* p = Bytes(record) + kNameAt;
    return std::string(reinterpret_cast<const char*>(p + 1), std::min<size_t>(p[0], kNameLimit));
}

// Both names become Pascal strings because equality is what CompareObjectNames decides, not a
// comparison of bytes. The name passed in must already be expanded, as the stored one is.
bool SameName(Handle record, const std::string& name)
{
    Str255 a, b;
    std::memcpy(a, Bytes(record) + kNameAt, size_t(Bytes(record)[kNameAt]) + 1);
    size_t n = std::min<size_t>(name.size(), 255);
    b[0] = uint8_t(n);
    std::memcpy(b + 1, name.data(), n);
    return CompareObjectNames(a, b) == 0;
}

// Returns the head itself, so that callers can relink through it. Looking up a process that has no
// list yet adds an empty one to the map, and references to other entries stay valid when that
// happens.
Handle& ListOf(const std::string& expanded, bool* interprocess)
{
    bool shared = IsInterprocessSetName(expanded);
    if (interprocess)
        *interprocess = shared;
    if (shared)
        return gInterprocess;
    return gProcessLists[CurrentProcessNumber()];
}

// Gives a zeroed record that has only its name: no table, no storage, all flags off. It is not in
// a list yet, so the caller either fills and links it or disposes of it directly.
Handle NewRecord(const std::string& name)
{
    Handle h = NewCacheHandle(kNamedSelectionSize, kCacheKindSelection);
    if (h == nullptr) {
        SetLastError(memFullErr);
        return nullptr;
    }
    std::memset(*h, 0, kNamedSelectionSize);
    // The cut is applied to the expanded name, since that is the form stored and compared.
    std::string expanded = ExpandSetName(name).substr(0, kNameLimit);
    Bytes(h)[kNameAt] = uint8_t(expanded.size());
    std::memcpy(Bytes(h) + kNameAt + 1, expanded.data(), expanded.size());
    return h;
}

// The list is chosen from the name stored in the record. No search is made for an equal name, so
// callers clear the name first to keep one record per name.
void Link(Handle record)
{
    Handle& head = ListOf(NameOf(record), nullptr);
    PutHandle(record, kNextAt, head);
    head = record;
}

int16_t TableOf(Handle record)
{
    int16_t t;
    std::memcpy(&t, Bytes(record) + kTableAt, 2);
    return t;
}

void Fill(Handle record, int16_t table, int32_t count, int32_t position)
{
    std::memcpy(Bytes(record) + kTableAt, &table, 2);
    Put32(record, kCountAt, count);
    Put32(record, kPositionAt, position);
}

// Null when the block cannot be made. An empty source gives an empty copy, not a failure.
Handle Duplicate(Handle h)
{
    int32_t size = SizeOf(h);
    Handle copy = NewCacheHandle(size, kCacheKindSelection);
    if (copy != nullptr && size > 0)
        std::memcpy(*copy, *h, size_t(size));
    return copy;
}

// Renames within one folder only: both names are single components and the folder
// is opened once, so neither name can lead elsewhere.
OSErr RenameInFolder(const std::string& folder, const std::string& from, const std::string& to)
{
    if (folder.empty() || from.find('/') != std::string::npos || to.find('/') != std::string::npos ||
        from.empty() || to.empty() || from == "." || from == ".." || to == "." || to == "..")
        return paramErr;
    // O_DIRECTORY makes the open fail when the path is not a directory, and both names are then
    // resolved against this one descriptor.
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return kIoErr;
    int r = renameat(dir, from.c_str(), dir, to.c_str());
    // errno is kept at once because fsync and close below may overwrite it.
    int e = errno;
    // Syncing the directory asks for the new name itself to reach the disk; its result does not
    // change the outcome.
    if (r == 0)
        fsync(dir);
    close(dir);
    if (r == 0)
        return noErr;
    return e == ENOENT ? OSErr(fnfErr) : kIoErr;
}

// Best effort: a bad name, a folder that cannot be opened or a file already gone is passed over
// without an error.
void UnlinkInFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty() || name.empty() || name.find('/') != std::string::npos)
        return;
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    unlinkat(dir, name.c_str(), 0);
    close(dir);
}

// The record's file name, by the process that holds it.
std::string StoredFileName(Handle record, int16_t process)
{
    // An interprocess name uses 0 in place of the process, so whichever process asks gets the same
    // file name.
    return NamedSelectionFileName(NameOf(record), IsInterprocessSetName(NameOf(record)) ? int16_t(0) : process);
}

// Frees the record with what it still owns: its file when the file flag is set, otherwise its
// storage. Whoever gives either to a table must first reset the flag or the storage field, or it
// would be destroyed here. The process must be the one that holds the record, because the file
// name contains its number.
void FreeRecord(Handle record, int16_t process)
{
    if (Bytes(record)[kFileFlagAt]) {
        auto it = gFolders.find(record);
        if (it != gFolders.end())
            UnlinkInFolder(it->second, StoredFileName(record, process));
    } else if (Handle storage = HandleAt(record, kStorageAt)) {
        DisposeCacheHandle(storage);
    }
    // A later record may be given the same handle value, and a leftover entry would then lend it
    // the wrong folder.
    gFolders.erase(record);
    DisposeCacheHandle(record);
}

void FreeList(Handle& head, int16_t process)
{
    while (head != nullptr) {
        // The link is read before the record that contains it is freed.
        Handle next = HandleAt(head, kNextAt);
        FreeRecord(head, process);
        head = next;
    }
}

// Reads the numbers of a file-backed record: the file must hold 4 x count bytes.
bool ReadFileNumbers(Handle record, std::vector<int32_t>* out)
{
    int32_t count = Get32(record, kCountAt);
    auto it = gFolders.find(record);
    if (it == gFolders.end()) {
        SetLastError(fnfErr);
        return false;
    }
    std::string path = it->second + "/" + StoredFileName(record, CurrentProcessNumber());
    // O_NOFOLLOW refuses a symbolic link standing in the file's place.
    int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? OSErr(fnfErr) : kIoErr);
        return false;
    }
    out->assign(size_t(std::max(0, count)), 0);
    int64_t got = count > 0 ? HostReadAt(fd, 0, out->data(), 4 * size_t(count)) : 0;
    close(fd);
    // Anything but the exact length fails and leaves the output empty. With a count of 3, 12 bytes
    // are expected: 8 give kEofErr, and a negative result gives kIoErr.
    if (got != 4 * int64_t(count)) {
        out->clear();
        SetLastError(got < 0 ? kIoErr : kEofErr);
        return false;
    }
    return true;
}

// Whether a record's file is still whole: present and holding its count's numbers.
OSErr CheckFile(Handle record, const std::string& path)
{
    // lstat looks at the entry itself, so a symbolic link fails the regular-file test that
    // follows.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? OSErr(fnfErr) : kIoErr;
    if (!S_ISREG(st.st_mode))
        return kIoErr;
    // Only a file too short is refused: a count of 5 needs at least 20 bytes, and extra bytes are
    // accepted.
    if (int64_t(st.st_size) < 4 * int64_t(Get32(record, kCountAt)))
        return kEofErr;
    return noErr;
}

// Lists the set bits as record numbers in ascending order, resuming one past each hit until the
// search returns a negative number.
std::vector<int32_t> BitmapRecords(Handle bitmap, int16_t table)
{
    std::vector<int32_t> out;
    for (int32_t r = FindNextRecordInSet(bitmap, 0, table); r >= 0; r = FindNextRecordInSet(bitmap, r + 1, table))
        out.push_back(r);
    return out;
}

} // namespace

// "%" is itself encoded, so an encoded character cannot be confused with the same text typed in a
// name. For process 3, "A/B" becomes "A%2FB.3" and "A%2FB" becomes "A%252FB.3".
std::string NamedSelectionFileName(const std::string& name, int16_t process)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        uint8_t c = uint8_t(name[i]);
        if (c == '/' || c == '%' || c < 0x20 || c == 0x7F || (i == 0 && c == '.')) {
            // Four bytes hold exactly the percent sign, two hexadecimal digits and the terminating
            // NUL.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "." + std::to_string(process);
}

// Returns null without touching LastError, which leaves the choice of error to the caller.
Handle FindNamedSelection(const std::string& name, bool* interprocess)
{
    std::string expanded = ExpandSetName(name);
    for (Handle h = ListOf(expanded, interprocess); h != nullptr; h = HandleAt(h, kNextAt))
        if (SameName(h, expanded))
            return h;
    return nullptr;
}

std::vector<std::string> VisibleNamedSelectionNames()
{
    std::vector<std::string> names;
    for (Handle h = gInterprocess; h != nullptr; h = HandleAt(h, kNextAt))
        names.push_back(NameOf(h));
    // find is used rather than the index operator, so that listing names does not add an empty
    // list for the process.
    auto it = gProcessLists.find(CurrentProcessNumber());
    if (it != gProcessLists.end())
        for (Handle h = it->second; h != nullptr; h = HandleAt(h, kNextAt))
            names.push_back(NameOf(h));
    return names;
}

// A null record gives the default values. The result is a snapshot that does not follow later
// changes to the record.
NamedSelectionInfo NamedSelectionOf(Handle record)
{
    NamedSelectionInfo info;
    if (record == nullptr)
        return info;
    info.table = TableOf(record);
    info.count = Get32(record, kCountAt);
    info.position = Get32(record, kPositionAt);
    info.file = Bytes(record)[kFileFlagAt] != 0;
    info.bitmap = Bytes(record)[kBitmapFlagAt] != 0;
    info.cut = Bytes(record)[kCutFlagAt] != 0;
    return info;
}

// A name that is not found sets kNothingCleared. Callers that clear only to make room therefore
// save LastError before the call and put it back after.
void ClearNamedSelection(const std::string& name)
{
    std::string expanded = ExpandSetName(name);
    Handle& head = ListOf(expanded, nullptr);
    Handle previous = nullptr;
    for (Handle h = head; h != nullptr; previous = h, h = HandleAt(h, kNextAt)) {
        if (!SameName(h, expanded))
            continue;
        // The record is unlinked while its own link can still be read, and only then freed.
        if (previous == nullptr)
            head = HandleAt(h, kNextAt);
        else
            PutHandle(previous, kNextAt, HandleAt(h, kNextAt));
        FreeRecord(h, CurrentProcessNumber());
        return;
    }
    SetLastError(kNothingCleared);
}

// The table keeps its selection and the record gets its own copy of the storage, so the name can
// be used repeatedly. A paged selection is not copied: it raises error 83 with memFullErr, before
// any record of that name is cleared.
Handle CopyNamedSelection(const std::string& name, int16_t table)
{
    TableSelection* s = SelectionOf(table);
    if (s == nullptr)
        return nullptr;
    if (s->paged) {
        gEngineQueries.RaiseLanguageError(kNamedSelectionMemory, memFullErr);
        return nullptr;
    }
    OSErr saved = LastError();
    ClearNamedSelection(name);
    SetLastError(saved);
    Handle record = NewRecord(name);
    Handle copy = record != nullptr && s->storage != nullptr ? Duplicate(s->storage) : nullptr;
    if (copy == nullptr) {
        if (record != nullptr)
            DisposeCacheHandle(record);
        SetLastError(memFullErr);
        gEngineQueries.RaiseLanguageError(kNamedSelectionMemory, memFullErr);
        return nullptr;
    }
    Fill(record, table, s->count, s->position);
    // This flag tells readers whether the storage is a bitmap or a list of 4-byte record numbers.
    Bytes(record)[kBitmapFlagAt] = s->bitmap ? 1 : 0;
    PutHandle(record, kStorageAt, copy);
    // Linking comes last, so that only a complete record can be found by name.
    Link(record);
    return record;
}

// Moves the selection out of the table without copying its numbers. A paged selection moves by
// renaming its file, any other by handing over its storage handle.
bool CutNamedSelection(const std::string& name, int16_t table)
{
    TableSelection* s = SelectionOf(table);
    if (s == nullptr)
        return false;
    ++s->changeCounter;
    OSErr saved = LastError();
    ClearNamedSelection(name);
    SetLastError(saved);
    Handle record = NewRecord(name);
    if (record == nullptr) {
        gEngineQueries.RaiseLanguageError(kNamedSelectionMemory, memFullErr);
        return false;
    }
    // Read before the detach calls, which take the selection's contents away from the table.
    int32_t count = s->count, position = s->position;
    Bytes(record)[kCutFlagAt] = 1;
    if (s->paged) {
        std::string folder, fileName;
        OSErr e = DetachSelectionFile(table, &folder, &fileName);
        if (e == noErr) {
            e = RenameInFolder(folder, fileName, StoredFileName(record, CurrentProcessNumber()));
            if (e != noErr) {
                // The numbers stay the table's: the file is taken back as it was.
                AttachSelectionFile(table, folder, count);
                if (TableSelection* back = SelectionOf(table))
                    back->position = position;
            }
        }
        if (e != noErr) {
            DisposeCacheHandle(record);
            SetLastError(e);
            gEngineQueries.RaiseLanguageError(kNamedSelectionMemory, e);
            return false;
        }
        // The flag and the folder are set only once the file has its new name, since the two
        // together describe a file the record owns.
        Bytes(record)[kFileFlagAt] = 1;
        gFolders[record] = folder;
    } else {
        // Noted before the detach, because the record must know how to read the storage it
        // receives.
        bool bitmap = s->bitmap != 0;
        Handle storage = DetachSelectionStorage(table);
        if (storage == nullptr) {
            DisposeCacheHandle(record);
            gEngineQueries.RaiseLanguageError(kNamedSelectionMemory, memFullErr);
            return false;
        }
        Bytes(record)[kBitmapFlagAt] = bitmap ? 1 : 0;
        PutHandle(record, kStorageAt, storage);
    }
    Fill(record, table, count, position);
    Link(record);
    return true;
}

// Loads the named selection into its own table and makes the record at the saved position current.
// A copied record stays usable afterwards, while a cut one is consumed by a successful use.
int16_t UseNamedSelection(const std::string& name)
{
    Handle record = FindNamedSelection(name);
    if (record == nullptr) {
        SetLastError(kNoSuchNamedSelection);
        gEngineQueries.RaiseLanguageError(kNamedSelectionUse, kNoSuchNamedSelection);
        return -1;
    }
    // Taken by value, so the cut and file answers below still hold after the record's own flags
    // are reset.
    NamedSelectionInfo info = NamedSelectionOf(record);
    int16_t table = info.table;
    TableSelection* s = SelectionOf(table);
    if (s == nullptr)
        return -1;
    if (info.file) {
        // A file damaged or gone since the cut is refused before anything changes: the
        // named selection and the current selection stay as they are.
        const std::string& folder = gFolders[record];
        std::string stored = StoredFileName(record, CurrentProcessNumber());
        OSErr e = CheckFile(record, folder + "/" + stored);
        if (e != noErr) {
            SetLastError(e);
            gEngineQueries.RaiseLanguageError(kNamedSelectionUse, e);
            return -1;
        }
        SetSelectionSize(table, 0);
        std::string target = SelectionFileName(table, CurrentProcessNumber());
        // The file must bear the table's selection file name before it is attached. If attaching
        // fails, it is renamed back so that the record can still find it.
        e = RenameInFolder(folder, stored, target);
        if (e == noErr && !AttachSelectionFile(table, folder, info.count)) {
            RenameInFolder(folder, target, stored);
            e = memFullErr;
        }
        if (e != noErr) {
            SetLastError(e);
            gEngineQueries.RaiseLanguageError(kNamedSelectionUse, e);
            return -1;
        }
        // The file is the table's now: the record no longer has one.
        Bytes(record)[kFileFlagAt] = 0;
        // The erase must follow the last use of folder, which is a reference to this very entry.
        gFolders.erase(record);
    } else {
        SetSelectionSize(table, 0);
        Handle storage = HandleAt(record, kStorageAt);
        // A cut record gives up its own storage, while a copied one gives a duplicate and keeps
        // the original for the next use.
        Handle taken = info.cut ? storage : (storage ? Duplicate(storage) : nullptr);
        if (taken == nullptr || !InstallSelectionStorage(table, taken, info.bitmap, info.count)) {
            // Only a duplicate is disposed of here: the storage of a cut record still belongs to
            // that record.
            if (taken != nullptr && taken != storage)
                DisposeCacheHandle(taken);
            SetLastError(memFullErr);
            gEngineQueries.RaiseLanguageError(kNamedSelectionUse, memFullErr);
            return -1;
        }
        // The storage is the table's from here on. Without this reset, clearing the name below
        // would free it under the table.
        if (info.cut)
            PutHandle(record, kStorageAt, nullptr);
    }
    ++s->changeCounter;
    s->position = info.position;
    // A saved position outside 0 to count - 1 means that no record was current, so none is loaded.
    if (info.position >= 0 && info.position < s->count)
        GotoRecord(SelectedRecordNumber(info.position, table), table);
    else
        UnloadRecord(table);
    if (info.cut) {
        // Keeps the error state left by loading the record from being replaced during the
        // clean-up.
        OSErr saved = LastError();
        ClearNamedSelection(name);
        SetLastError(saved);
    }
    return table;
}

// With a name, the table comes from the record and the argument is ignored. The output is emptied
// first, so nothing from an earlier call survives a failure.
bool GetSelectionAsArray(int16_t table, const std::string& name, std::vector<int32_t>* out)
{
    out->clear();
    if (name.empty()) {
        if (table <= 0 || SelectionOf(table) == nullptr)
            return false;
        *out = SelectionRecords(table);
        return true;
    }
    Handle record = FindNamedSelection(name);
    if (record == nullptr) {
        SetLastError(kNoSuchNamedSelection);
        return false;
    }
    NamedSelectionInfo info = NamedSelectionOf(record);
    if (info.file)
        return ReadFileNumbers(record, out);
    Handle storage = HandleAt(record, kStorageAt);
    // A record without storage counts as an empty selection, not as an error.
    if (storage == nullptr)
        return true;
    if (info.bitmap) {
        *out = BitmapRecords(storage, info.table);
    } else {
        // Bounded by what the block really holds: a count of 10 over a 32-byte block gives 8
        // numbers.
        int32_t n = std::min(info.count, SizeOf(storage) / 4);
        out->assign(reinterpret_cast<int32_t*>(*storage), reinterpret_cast<int32_t*>(*storage) + std::max(0, n));
    }
    return true;
}

void SelectionFromArray(int16_t table, const std::string& name, int16_t kind, const std::vector<int32_t>& records)
{
    switch (kind) {
    case 0:
        // The current record is released before the selection it belongs to is replaced.
        UnloadRecord(table);
        if (!SetSelectionRecords(table, records))
            gEngineQueries.RaiseLanguageError(kNamedSelectionUse, memFullErr);
        else if (TableSelection* s = SelectionOf(table))
            s->position = 0;
        break;
    case 1: {
        if (name.empty())
            return;
        std::string cut = name.substr(0, kNameLimit);
        OSErr saved = LastError();
        ClearNamedSelection(cut);
        SetLastError(saved);
        Handle record = NewRecord(cut);
        // The numbers are stored as a list, not a bitmap, which keeps their order and any repeats.
        // NewRecord left all flags at 0, so the result behaves like a copied selection and
        // survives being used.
        Handle list = record ? NewCacheHandle(int32_t(4 * records.size()), kCacheKindSelection) : nullptr;
        if (list == nullptr) {
            if (record)
                DisposeCacheHandle(record);
            SetLastError(memFullErr);
            gEngineQueries.RaiseLanguageError(kNamedSelectionMemory, memFullErr);
            return;
        }
        if (!records.empty())
            std::memcpy(*list, records.data(), 4 * records.size());
        Fill(record, table, int32_t(records.size()), 0);
        PutHandle(record, kStorageAt, list);
        Link(record);
        break;
    }
    case 2:
        // The locked set has its own path because an empty array must still leave a set of that
        // name.
        if (name == kLockedSet)
            MakeLockedSet(table, records);
        else
            CreateSetFromArray(table, name, records);
        break;
    default:
        break;
    }
}

// The interprocess list is left alone, since it outlives any one process. The ending process's
// number is passed on so that its files are found even when another process is current.
void ReleaseProcessNamedSelections(int16_t process)
{
    auto it = gProcessLists.find(process);
    if (it == gProcessLists.end())
        return;
    FreeList(it->second, process);
    gProcessLists.erase(it);
}

void DropAllNamedSelections()
{
    // The 0 has no effect on file names here, as interprocess names use 0 in any case.
    FreeList(gInterprocess, 0);
    for (auto& [process, head] : gProcessLists)
        FreeList(head, process);
    gProcessLists.clear();
    gFolders.clear();
}

void StartNamedSelections()
{
    // These hooks receive Pascal strings, whose first byte is the length, and turn them into
    // standard strings.
    gSelectionNamed.CutNamedSelection = [](int16_t table, ConstStringPtr name) {
        return CutNamedSelection(std::string(reinterpret_cast<const char*>(name + 1), name[0]), table);
    };
    gSelectionNamed.UseNamedSelection = [](ConstStringPtr name) {
        // The table number is reduced to success or failure: -1 is the failure value.
        return UseNamedSelection(std::string(reinterpret_cast<const char*>(name + 1), name[0])) >= 0;
    };
    gEngineQueries.StoreRecordListAsSet = [](int16_t table, const std::string& name, int16_t kind,
                                             const std::vector<int32_t>& records) {
        SelectionFromArray(table, name, kind, records);
        return kind == 2 ? FindSet(name) != nullptr : FindNamedSelection(name) != nullptr;
    };
    RegisterProcessEndSlot("named selections", ReleaseProcessNamedSelections);
}

// Only memory is counted. The numbers of a file-backed record are on disk and do not appear in the
// total.
void TableNamedSelectionCacheUsage(int16_t table, CacheUsage& out)
{
    auto addList = [&](Handle head) {
        for (Handle h = head; h != nullptr; h = HandleAt(h, kNextAt)) {
            if (TableOf(h) != table)
                continue;
            out.Add(h);
            out.Add(HandleAt(h, kStorageAt));
        }
    };
    addList(gInterprocess);
    for (const auto& entry : gProcessLists)
        addList(entry.second);
}
