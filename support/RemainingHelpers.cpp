// Volumes, semaphores, deferred design requests, locks and word breaks.
#include "support/RemainingHelpers.h"

#include "framework/services/CacheServices.h"
#include "framework/memory/HandleWrappers.h"
#include "framework/text/IndexedStrings.h"
#include "framework/memory/LastError.h"
#include "framework/text/NameHelpers.h"
#include "framework/services/StorageServices.h"
#include "toolbox/Catalog.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"
#include "toolbox/Text.h"
#include "toolbox/Ticks.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace {

constexpr OSErr kNoSuchVolume = -35;
constexpr OSErr kIoError = -36;

// An entry in the list means the semaphore is held; a free one has no entry. The waiting count
// covers callers inside the delay of AcquireSemaphore.
struct Semaphore {
    int16_t owner = 0;
    int16_t waiting = 0;
};
std::map<std::string, Semaphore>& Semaphores()
{
    static std::map<std::string, Semaphore> list;
    return list;
}

// The key is the exact bytes of the name, so names that differ only in case are different
// semaphores.
std::string Key(ConstStringPtr name) { return std::string(reinterpret_cast<const char*>(name + 1), name[0]); }

// The queue is one block of records of kDesignRequestSize bytes, oldest first, and null until the
// first post. Holder 0 means that nobody has it.
Handle gRequests = nullptr;
int16_t gRequestHolder = 0;
bool gRunningRequests = false;

int16_t gNesting = 0;
// The holder is a process number and the count its unreleased acquisitions; the holder goes back
// to 0 with the last of them.
int16_t gUiLockHolder = 0;
int16_t gUiLockCount = 0;

// Waits (yielding) while another process holds the request queue, then takes it.
void HoldRequests()
{
    RemainingHelperServices& s = TheRemainingHelperServices();
    int16_t me = s.CurrentProcess();
    // A process that already holds the queue passes straight through. Holds are not counted, so a
    // single LetGoRequests ends them.
    while (gRequestHolder != 0 && gRequestHolder != me)
        s.YieldProcess();
    gRequestHolder = me;
}
void LetGoRequests() { gRequestHolder = 0; }

// Leaves an empty string on failure. The limit counts the length byte, so 256 allows 255
// characters and 255 allows 254.
bool PathToPascal(const std::string& path, StringPtr out, size_t limit)
{
    out[0] = 0;
    // Tested on the UTF-8 bytes, so a path too long in that form is refused even if its converted
    // form would fit.
    if (path.size() >= limit)
        return false;
    unsigned char converted[256];
    if (TbFileNameFromUtf8(path.c_str(), converted) != noErr || converted[0] >= limit)
        return false;
    std::memcpy(out, converted, size_t(converted[0]) + 1);
    return true;
}

bool FullPath(const TbFileSpec& spec, std::string& path)
{
    std::string name;
    TbFileSpecNameToUtf8(spec, name);
    return TbFileFullPath(spec.volume, spec.parentId, name.c_str(), path) == noErr;
}

} // namespace

RemainingHelperServices& TheRemainingHelperServices()
{
    static RemainingHelperServices services;
    return services;
}

// ---- Paths and files

void FSSpecToPathName(StringPtr out, const TbFileSpec& spec)
{
    out[0] = 0;
    std::string path;
    if (FullPath(spec, path))
        PathToPascal(path, out, 255);
}

void RelativePathName(StringPtr out, const TbFileSpec& spec, const TbFileSpec& base)
{
    out[0] = 0;
    std::string path, basePath;
    if (!FullPath(spec, path))
        return;
    // The base is cut only when it is a shorter, byte-for-byte prefix: "/a/b/c" against "/a/b"
    // leaves "/c". Otherwise, and when the base has no path, the full path is returned.
    if (FullPath(base, basePath) && basePath.size() < path.size() && path.compare(0, basePath.size(), basePath) == 0)
        path.erase(0, basePath.size());
    PathToPascal(path, out, 255);
}

int32_t FreeBytesFromBlocks(uint64_t blocks, uint64_t blockSize)
{
    // Tests before multiplying, because the 64-bit product itself could overflow. The bound is
    // 0x7FFFFFFF / blockSize rounded up: with blocks of 4096 it is 524288, so 524287 blocks give
    // 2147479552 exactly and one more gives the cap.
    if (blockSize != 0 && blocks >= 0x7FFFFFFFull / blockSize + (0x7FFFFFFFull % blockSize != 0))
        return 0x7FFFFFFE;
    uint64_t bytes = blocks * blockSize;
    return bytes >= 0x7FFFFFFF ? 0x7FFFFFFE : int32_t(bytes);
}

OSErr VolumeFreeBytes(int16_t volume, int32_t* bytes)
{
    *bytes = 0;
    std::string root;
    if (OSErr err = TbFileFullPath(volume, kTbRootFolderId, "", root); err != noErr)
        return err;
    // f_bavail, the blocks open to unprivileged users, is counted in units of f_frsize, so these
    // two belong together. On an error the result stays 0.
    struct statvfs info {};
    if (statvfs(root.c_str(), &info) != 0)
        return kNoSuchVolume;
    *bytes = FreeBytesFromBlocks(info.f_bavail, info.f_frsize);
    return noErr;
}

OSErr FlushVolume(int16_t volume)
{
    std::string root;
    if (OSErr err = TbFileFullPath(volume, kTbRootFolderId, "", root); err != noErr)
        return err;
    // syncfs needs an open descriptor somewhere on the file system; the root directory, opened for
    // reading, is enough. It flushes that whole file system, not just files under this root.
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return kNoSuchVolume;
    int rc = syncfs(fd);
    close(fd);
    return rc == 0 ? OSErr(noErr) : kIoError;
}

void VolumeRootPath(int16_t volume, StringPtr out)
{
    out[0] = 0;
    TbFileSpec spec {};
    spec.volume = volume;
    spec.parentId = kTbRootFolderId;
    TbCatalogInfo info {};
    OSErr err = TbCatalogGetInfo(spec, 0, &info);
    // Set on success too, so an earlier error does not linger. A failure to build or convert the
    // path afterwards shows only as an empty result.
    SetLastError(err);
    std::string root;
    if (err == noErr && TbFileFullPath(volume, kTbRootFolderId, "", root) == noErr)
        PathToPascal(root, out, 256);
}

// ---- Semaphores

void CutSemaphoreName(ConstStringPtr name, StringPtr out)
{
    uint8_t n = name[0];
    if (n > 31) {
        // A name of 40 bytes with a pair in bytes 31 and 32 is cut to 30. Acquiring and releasing
        // by name both cut here, so a long name leads to the same key in both.
        n = 31;
        // The 31st character must not be the first byte of a pair.
        if (TbTextByteKind(name + 1, 30) == -1)
            n = 30;
    }
    out[0] = n;
    std::memcpy(out + 1, name + 1, n);
}

// False means the semaphore is now the caller's, true that it is not. There is at most one wait,
// of the given ticks, and one further try after it.
bool AcquireSemaphore(ConstStringPtr name, int32_t ticks)
{
    RemainingHelperServices& s = TheRemainingHelperServices();
    int16_t me = s.CurrentProcess();
    auto& list = Semaphores();
    std::string key = Key(name);
    auto it = list.find(key);
    if (it == list.end()) {
        list[key].owner = me;
        return false;
    }
    // Acquiring again is not counted: one release frees the semaphore however often its owner took
    // it.
    if (it->second.owner == me)
        return false;
    if (ticks <= 0)
        return true;
    ++it->second.waiting;
    s.DelayProcess(ticks);
    s.YieldProcess();
    // Looked up again because the owner may have erased the entry while this process was delayed,
    // which leaves the old iterator invalid.
    it = list.find(key);
    if (it == list.end()) {
        list[key].owner = me;
        return false;
    }
    --it->second.waiting;
    return true;
}

bool AcquireSemaphoreNamed(ConstStringPtr name, int32_t ticks)
{
    // Without a semaphore list nothing can be acquired, so the answer is the same as for one held
    // elsewhere.
    if (!TheRemainingHelperServices().HaveSemaphoreList())
        return true;
    Str31 cut;
    CutSemaphoreName(name, cut);
    return AcquireSemaphore(cut, ticks);
}

void ReleaseSemaphoreNamed(ConstStringPtr name)
{
    Str31 cut;
    CutSemaphoreName(name, cut);
    auto& list = Semaphores();
    auto it = list.find(Key(cut));
    // Only the owner can release. Erasing the entry is what frees the name: the next caller, or
    // one coming back from its delay, finds none and takes it.
    if (it != list.end() && it->second.owner == TheRemainingHelperServices().CurrentProcess())
        list.erase(it);
}

void ClearSemaphores() { Semaphores().clear(); }

// ---- Deferred design requests

bool PostDesignRequest(const void* request48, int16_t value)
{
    HoldRequests();
    bool ok = false;
    if (!gRequests)
        gRequests = NewHandleSilent(0);
    if (gRequests) {
        // The old size is the offset of the new record. The block may move as it grows, so the
        // handle is dereferenced again for the copies.
        int32_t size = TbHandleGetSize(gRequests);
        if (SetHandleSizeSilent(gRequests, size + kDesignRequestSize) == noErr) {
            std::memcpy(*gRequests + size, request48, kDesignRequestBody);
            std::memcpy(*gRequests + size + kDesignRequestBody, &value, 2);
            ok = true;
        }
    }
    LetGoRequests();
    return ok;
}

bool TakeDesignRequest(void* request48, int16_t* value)
{
    HoldRequests();
    bool ok = false;
    int32_t size = gRequests ? TbHandleGetSize(gRequests) : 0;
    // With less than one full record the outputs stay untouched and the answer is false.
    if (size >= kDesignRequestSize) {
        std::memcpy(request48, *gRequests, kDesignRequestBody);
        std::memcpy(value, *gRequests + kDesignRequestBody, 2);
        // The remaining records move to the front before the block shrinks, or the last one would
        // be cut off. The ranges overlap once two or more remain, hence memmove.
        std::memmove(*gRequests, *gRequests + kDesignRequestSize, size_t(size - kDesignRequestSize));
        SetHandleSizeSilent(gRequests, size - kDesignRequestSize);
        ok = true;
    }
    LetGoRequests();
    return ok;
}

int32_t DesignRequestCount() { return gRequests ? TbHandleGetSize(gRequests) / kDesignRequestSize : 0; }

// Empties the queue in the design process, or in the calling one when there is no design process.
// A call from inside a dispatched request returns at once, and the outer loop goes on.
void RunDesignRequests()
{
    RemainingHelperServices& s = TheRemainingHelperServices();
    int16_t design = s.DesignProcess();
    if (gRunningRequests || (design != 0 && design != s.CurrentProcess()))
        return;
    gRunningRequests = true;
    uint8_t request[kDesignRequestBody];
    int16_t value = 0;
    // The queue is let go before the dispatch, so a handler can post; its request is taken by a
    // later round of this loop.
    while (TakeDesignRequest(request, &value)) {
        int16_t kind;
        // The kind is the first two bytes of the body. Requests outside 2..7 are taken off the
        // queue and dropped.
        std::memcpy(&kind, request, 2);
        if (kind >= 2 && kind <= 7)
            s.DispatchDesignRequest(kind, request, value);
    }
    gRunningRequests = false;
}

// Empties the queue but keeps its block for the next post; ClearDesignRequests gives the block
// back as well.
void ResetDesignRequests()
{
    HoldRequests();
    if (gRequests)
        SetHandleSizeSilent(gRequests, 0);
    LetGoRequests();
}

void ClearDesignRequests()
{
    HoldRequests();
    if (gRequests)
        TbHandleDispose(gRequests);
    gRequests = nullptr;
    LetGoRequests();
}

// ---- Nesting and the UI lock

int16_t IncrementProcessNesting() { return ++gNesting; }
// Stops at 0, so a surplus decrement does not make the next increment start from a negative count.
int16_t DecrementProcessNesting() { return gNesting > 0 ? --gNesting : 0; }
int16_t ProcessNesting() { return gNesting; }
void SetProcessNesting(int16_t value) { gNesting = value; }

// The lock is counted per holder: two acquisitions need two releases. Without a window context
// neither call does anything, so a pair must run in the same state.
void AcquireUiLock()
{
    RemainingHelperServices& s = TheRemainingHelperServices();
    if (!s.HasWindowContext())
        return;
    int16_t me = s.CurrentProcess();
    while (gUiLockHolder != 0 && gUiLockHolder != me)
        s.YieldProcess();
    gUiLockHolder = me;
    ++gUiLockCount;
}

void ReleaseUiLock()
{
    RemainingHelperServices& s = TheRemainingHelperServices();
    if (!s.HasWindowContext() || gUiLockHolder != s.CurrentProcess() || gUiLockCount == 0)
        return;
    if (--gUiLockCount == 0) {
        gUiLockHolder = 0;
        // The yield comes after the holder is cleared, so that a process waiting in AcquireUiLock
        // can take the lock in it.
        if (s.TimeSliceOver())
            s.YieldProcess();
    }
}

int16_t UiLockHolder() { return gUiLockHolder; }

bool IsFrontProcessWindow(void* window)
{
    RemainingHelperServices& s = TheRemainingHelperServices();
    if (s.Quitting())
        return false;
    std::vector<void*> windows = s.VisibleWindows();
    // With no window given, the question is whether the first visible window belongs to the
    // current process.
    if (!window)
        return !windows.empty() && s.WindowProcess(windows.front()) == s.CurrentProcess();
    // Only the first window that has a process counts. In a list of A with process 0, then B and C
    // with process 5, the answer is true for B alone.
    for (void* w : windows)
        if (s.WindowProcess(w) != 0)
            return w == window;
    return false;
}

OSErr EnsurePrintSettings()
{
    constexpr ResType kPrintSettings = "PR7Q"_os;
    Handle h = gStorageServices.PseudoGetResource(kPrintSettings, 1);
    if (!h) {
        // A missing resource is created as a single zero byte, so that there is something to mark
        // and save.
        h = NewHandleSilent(1);
        if (!h)
            return memFullErr;
        **h = 0;
        gStorageServices.PseudoAddResource(h, kPrintSettings, 1);
        if (OSErr err = gStorageServices.PseudoResError(); err != noErr)
            return err;
    }
    // An existing resource is marked and the file updated as well, so a successful call saves the
    // file whether or not the resource was new.
    gStorageServices.PseudoChangedResource(h);
    gStorageServices.PseudoUpdateResFile(gStorageServices.StructureResFile());
    return gStorageServices.PseudoResError();
}

void CallWithStructureResFile(const std::function<void()>& call)
{
    int16_t previous = TbResFileGetCurrent();
    int16_t structure = gStorageServices.StructureResFile();
    // Without a structure file the call runs with the current resource file unchanged.
    if (structure > 0)
        TbResFileSetCurrent(structure);
    call();
    // Sets back the file that was current on entry, even if the call selected another one itself.
    TbResFileSetCurrent(previous);
}

// ---- Keywords and word breaks

int16_t FindKeywordByCode(OSType code, const int16_t* index, int16_t count)
{
    // A binary search, so the index must list its string numbers in ascending order of the
    // strings' codes. The result is the position in the index counted from 1, not the string
    // number: a hit on the middle of 5 entries returns 3. A count of 0 makes high -1 and the loop
    // does not run.
    int32_t low = 0, high = int32_t(count) - 1;
    while (index && low <= high) {
        int32_t middle = (low + high) / 2;
        Str255 item;
        GetIndexedString(item, kKeywordList, index[middle]);
        OSType probe = PStringToOSType(item);
        if (probe == code)
            return int16_t(middle + 1);
        if (probe < code)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return 0;
}

bool IsWordBreak(const uint8_t* text, int32_t length, int32_t offset)
{
    if (!text || offset < 0 || offset >= length)
        return true;
    uint8_t b = text[offset];
    // The two characters of "<>" count as word characters when they stand together; either one
    // alone goes on to the tests below.
    if ((b == '<' && offset + 1 < length && text[offset + 1] == '>') || (b == '>' && offset > 0 && text[offset - 1] == '<'))
        return false;
    if (TbTextByteKind(text, offset) == 1)
        return true;
    // The script's own set: 32 bytes, bit (b mod 8) of byte (b / 8) for a word byte.
    if (Handle set = TbResourceGet("wbrk"_os, kTbScriptRoman); set && *set && TbHandleGetSize(set) >= 32)
        return ((*set)[b / 8] & (1 << (b % 8))) == 0;
    // Without a set of at least 32 bytes this fixed list decides. A space, a hyphen or byte 160 is
    // not in it and breaks the word.
    bool word = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || (b >= 128 && b <= 159)
        || b == '$' || b == '_' || b == '[' || b == ']' || b == '\'' || b == 167 || b == 174 || b == 190 || b == 203
        || b == 204 || b == 205 || b == 215;
    return !word;
}

// ---- Table flags and the data-file stamp

namespace {

// The block's bytes when it holds `end` bytes, else null.
uint8_t* TableFlagsBytes(int32_t end)
{
    // The pointer leads into a handle's block and holds only while that block stays in place, so
    // callers fetch it anew and do not keep it.
    Handle h = TheRemainingHelperServices().TableFlags();
    if (!h || !*h || TbHandleGetSize(h) < end)
        return nullptr;
    return reinterpret_cast<uint8_t*>(*h);
}

} // namespace

bool MarkTableChanged(int16_t table)
{
    if (table < 1)
        return false;
    // Tables count from 1 and the number is not reduced, so table 1's entry starts one entry size
    // into the block.
    int32_t at = int32_t(table) * kTableFlagsEntrySize + kTableFlagsChangedOffset;
    uint8_t* block = TableFlagsBytes(at + 1);
    if (!block)
        return false;
    // Written before the service is called, while the pointer into the block is fresh.
    block[at] = 1;
    TheRemainingHelperServices().MarkStructureChanged();
    return true;
}

int32_t TableFlagsLong(int16_t table)
{
    if (table < 1)
        return 0;
    int32_t at = int32_t(table) * kTableFlagsEntrySize + kTableFlagsLongOffset;
    const uint8_t* block = TableFlagsBytes(at + 4);
    int32_t value = 0;
    // A block too short for the entry reads as 0, which callers cannot tell from a stored 0.
    if (block)
        std::memcpy(&value, block + at, 4);
    return value;
}

void RefreshDataFileStamp()
{
    RemainingHelperServices& s = TheRemainingHelperServices();
    if (s.StampSuppressed())
        return;
    uint8_t* block = TableFlagsBytes(kTableFlagsStamp + 4);
    if (!block)
        return;
    // A new stamp is made only on request, and clearing the request lets later refreshes keep it.
    // The changed flag below is cleared with or without a new stamp.
    if (block[kTableFlagsStampRequest] != 0) {
        // Unsigned, so that the product wraps instead of overflowing.
        uint32_t stamp = uint32_t(uint16_t(TbRandomNext())) * TbTicksGet();
        std::memcpy(block + kTableFlagsStamp, &stamp, 4);
        block[kTableFlagsStampRequest] = 0;
    }
    block[kTableFlagsChanged] = 0;
}

// ---- Subtables and cache lists

bool FindParentSubtable(int16_t subtable, int16_t* table, int16_t* field)
{
    if (subtable < 1)
        return false;
    RemainingHelperServices& s = TheRemainingHelperServices();
    int16_t tables = gCacheServices.TableCount();
    // The test t > 0 ends the loop if the table count is 32767: the next increment wraps to a
    // negative number, which would still be below the count. The field loop has the same guard.
    for (int16_t t = 1; t > 0 && t <= tables; ++t) {
        int16_t fields = gCacheServices.FieldCount(t);
        for (int16_t f = 1; f > 0 && f <= fields; ++f)
            if (s.SubtableOfField(t, f) == subtable) {
                *table = t;
                *field = f;
                // The first match wins, lowest table and then lowest field. Without a match the
                // outputs stay as they were.
                return true;
            }
    }
    return false;
}

int16_t FindParentInTables(int16_t table)
{
    // Climbs from parent to parent. If 7 is a subtable of 4 and 4 of 2, the answer for 7 is 2; a
    // table without a parent is its own answer.
    int16_t top = table;
    // No chain of distinct tables is longer than the table list.
    for (int32_t steps = gCacheServices.TableCount(); steps > 0; --steps) {
        int16_t parent = 0, field = 0;
        // Coming back to the starting table ends the climb at once; a loop that does not include
        // it is ended by the step count.
        if (!FindParentSubtable(top, &parent, &field) || parent == table)
            break;
        top = parent;
    }
    return top;
}

namespace {

// Recurses up to the top table, whose data handle is asked for directly, and on the way back down
// gets each subtable's handle from its parent's data and field. A null on the way makes the result
// null.
Handle FindDataHandleWithin(int16_t table, int32_t stepsLeft)
{
    int16_t parent = 0, field = 0;
    if (!FindParentSubtable(table, &parent, &field))
        return table < 1 ? nullptr : TheRemainingHelperServices().TableDataHandle(table);
    if (stepsLeft <= 0)
        return nullptr; // the parents loop: there is no top to start from
    Handle parentData = FindDataHandleWithin(parent, stepsLeft - 1);
    return parentData == nullptr ? nullptr : TheRemainingHelperServices().SubtableDataHandle(parentData, field);
}

} // namespace

Handle FindTableDataHandle(int16_t table) { return FindDataHandleWithin(table, gCacheServices.TableCount()); }

int16_t TableNumberOfHandle(Handle data)
{
    // Tables without data also give null, so a null handle would match the first of those.
    if (data == nullptr)
        return 0;
    const int16_t tables = gCacheServices.TableCount();
    for (int16_t t = 1; t > 0 && t <= tables; ++t)
        if (FindTableDataHandle(t) == data)
            return FindParentInTables(t);
    return 0;
}

namespace {

bool AppendCacheEntry(Handle* list, const uint8_t (&entry)[kTableCacheEntrySize])
{
    if (!*list) {
        *list = NewHandleSilent(0);
        if (!*list)
            return false;
    }
    // The new entry goes at the old size. The block may move as it grows, so the list is
    // dereferenced again for the copy.
    int32_t size = TbHandleGetSize(*list);
    if (SetHandleSizeSilent(*list, size + kTableCacheEntrySize) != noErr)
        return false;
    std::memcpy(**list + size, entry, kTableCacheEntrySize);
    return true;
}

} // namespace

bool AddTableCacheEntry(Handle* list, uint8_t kind, uint8_t value, int16_t first, int16_t second)
{
    uint8_t entry[kTableCacheEntrySize] = { kind, value };
    std::memcpy(entry + 2, &first, 2);
    std::memcpy(entry + 4, &second, 2);
    return AppendCacheEntry(list, entry);
}

bool AddTableCacheEntry(Handle* list, uint8_t kind, uint8_t value, Handle h)
{
    uint8_t entry[kTableCacheEntrySize] = { kind, value };
    // A handle is stored as its 32-bit form in bytes 2..5, the same bytes that hold the two
    // numbers in the other overload. The kind byte alone tells them apart.
    uint32_t slot = TbHandleTo32(h);
    std::memcpy(entry + 2, &slot, 4);
    return AppendCacheEntry(list, entry);
}

void FreeTableCaches(Handle* list)
{
    if (list == nullptr || *list == nullptr)
        return;
    const int32_t entries = TbHandleGetSize(*list) / kTableCacheEntrySize;
    for (int32_t i = 0; i < entries; ++i) {
        uint8_t entry[kTableCacheEntrySize];
        // The entry is copied out and the list dereferenced anew each round, so no pointer into
        // the block is held across a disposal.
        std::memcpy(entry, **list + i * kTableCacheEntrySize, kTableCacheEntrySize);
        // Other kinds hold plain numbers in bytes 2..5, which must not be turned into a handle. An
        // entry marked as kept leaves its handle alive when the list goes.
        if (entry[0] != kTableCacheHandleKind || entry[1] == kTableCacheKept)
            continue;
        uint32_t slot;
        std::memcpy(&slot, entry + 2, 4);
        if (slot != 0)
            gCacheServices.DisposeCacheHandle(TbHandleFrom32(slot));
    }
    TbHandleDispose(*list);
    *list = nullptr;
}

namespace {

Handle CacheSlotAt(Handle cache, int32_t offset)
{
    uint32_t slot;
    std::memcpy(&slot, *cache + offset, 4);
    return TbHandleFrom32(slot);
}

void PutCacheSlot(Handle cache, int32_t offset, Handle h)
{
    uint32_t slot = TbHandleTo32(h);
    std::memcpy(*cache + offset, &slot, 4);
}

// The field number counts from 0 here. Disposal recurses through DisposeTableCache, so a slot
// takes its whole tree with it, and it is cleared so that the tree cannot be freed a second time.
void FreeSubCachesFrom(Handle cache, int32_t firstField)
{
    const int32_t size = TbHandleGetSize(cache);
    for (int32_t at = kTableCacheHeaderSize + firstField * kTableCacheFieldSize; at + kTableCacheFieldSize <= size;
         at += kTableCacheFieldSize) {
        DisposeTableCache(CacheSlotAt(cache, at));
        PutCacheSlot(cache, at, nullptr);
    }
}

// Brings one table's cache, and those of its subtables below it, into line with the current
// fields. The result is false when memory ran out somewhere, but the remaining fields are still
// handled.
bool SyncCache(Handle* cache, int16_t table, int32_t stepsLeft)
{
    const int32_t fields = std::max<int32_t>(gCacheServices.FieldCount(table), 0);
    const int32_t size = kTableCacheHeaderSize + fields * kTableCacheFieldSize;
    if (!*cache) {
        *cache = NewHandleSilent(size);
        if (!*cache)
            return false;
        std::memset(**cache, 0, size_t(size));
    } else {
        const int32_t had = TbHandleGetSize(*cache);
        // Subcaches of removed fields are freed before the block shrinks, since their slots, the
        // only references used here, go with it. From 5 fields down to 3, slots 3 and 4 are freed.
        if (had > size)
            FreeSubCachesFrom(*cache, fields);
        if (SetHandleSizeSilent(*cache, size) != noErr)
            return false;
        // New slots must read as null, or the loop below would take stray bytes for subcaches.
        if (had < size)
            std::memset(**cache + had, 0, size_t(size - had));
    }
    bool complete = true;
    RemainingHelperServices& s = TheRemainingHelperServices();
    for (int32_t f = 1; f <= fields; ++f) {
        const int32_t at = kTableCacheHeaderSize + (f - 1) * kTableCacheFieldSize;
        const int16_t sub = s.SubtableOfField(table, int16_t(f));
        // Worked on as a local handle, because the recursion may create the subcache and the slot
        // holds only its 32-bit form. It is stored back below even after a failure, so that a
        // partly built subcache is not lost.
        Handle subCache = CacheSlotAt(*cache, at);
        if (sub < 1) {
            // The field is not, or no longer, a subtable, so a cache left from before is freed;
            // null is accepted.
            DisposeTableCache(subCache);
            subCache = nullptr;
        } else if (stepsLeft > 0) {
            // The recursive call stands left of the && so that it runs even after an earlier field
            // has failed.
            complete = SyncCache(&subCache, sub, stepsLeft - 1) && complete;
        } // a loop of subtables: the cache already made stays as it is
        PutCacheSlot(*cache, at, subCache);
    }
    uint8_t name[256] = {};
    s.TableName(table, name);
    // The length is cut so that it and the characters fit the fixed name area, which is copied
    // whole.
    name[0] = std::min<uint8_t>(name[0], kTableCacheNameSize - 1);
    std::memcpy(**cache, name, kTableCacheNameSize);
    std::memcpy(**cache + kTableCacheNumber, &table, 2);
    return complete;
}

} // namespace

void DisposeTableCache(Handle cache)
{
    if (cache == nullptr)
        return;
    FreeSubCachesFrom(cache, 0);
    TbHandleDispose(cache);
}

bool SyncTableCaches(int16_t table)
{
    if (table < 1)
        return true;
    RemainingHelperServices& s = TheRemainingHelperServices();
    bool complete = true;
    // Processes without a slot for this table are passed over. A failure in one process does not
    // keep the others from being updated.
    for (int16_t process : s.Processes())
        if (Handle* slot = s.TableCacheSlot(process, table))
            complete = SyncCache(slot, table, gCacheServices.TableCount()) && complete;
    return complete;
}

namespace {

// Table 10 is bit 2 of byte 1. The highest number let through, 255, is in byte 31, so a set needs
// 32 bytes.
void MarkInSet(uint8_t* set, int16_t table) { set[table >> 3] = uint8_t(set[table >> 3] | (1u << (table & 7))); }

} // namespace

void MarkTableSets(int16_t table, uint8_t* reached, uint8_t* walked)
{
    if (table < 1 || table > 255 || TableSetHas(walked, table))
        return;
    // Marked before descending, so that a loop of subtables ends when it comes back here. Neither
    // set is cleared, so the caller passes them initialized and can gather several tables in one
    // pair.
    MarkInSet(walked, table);
    const int16_t fields = gCacheServices.FieldCount(table);
    for (int16_t f = 1; f > 0 && f <= fields; ++f) {
        const int16_t sub = TheRemainingHelperServices().SubtableOfField(table, f);
        if (sub < 1 || sub > 255)
            continue;
        // The starting table is entered here only if some subtable chain leads back to it.
        MarkInSet(reached, sub);
        MarkTableSets(sub, reached, walked);
    }
}

// ---- Value records, users and windows

void CopyValueRecord(void* to, const void* from)
{
    // Copies only the bytes that the kind in byte 0 uses; the rest of the target keeps its old
    // contents.
    auto* out = static_cast<uint8_t*>(to);
    const auto* in = static_cast<const uint8_t*>(from);
    out[0] = in[0];
    out[1] = in[1];
    auto copy = [&](int32_t offset, int32_t count) { std::memcpy(out + offset, in + offset, size_t(count)); };
    switch (uint8_t kind = in[0]) {
    case 0:
        copy(2, 1);
        break;
    case 1:
    case 13:
        copy(2, 4);
        break;
    case 2:
        TheRemainingHelperServices().CopyReal(in + 2, out + 2);
        break;
    case 3: {
        int16_t count;
        std::memcpy(&count, in + 2, 2);
        // A count that would run past the record is cut to what fits.
        constexpr int16_t kMost = (kValueRecordSize - 4) / 2;
        // The count is in two-byte items: 3 items copy 6 bytes, at offsets 4..9. A negative count
        // copies none.
        int16_t n = count < 0 ? 0 : (count > kMost ? kMost : count);
        copy(2, 2);
        copy(4, n * 2);
        break;
    }
    case 9:
    case 26:
    case 35:
        // Bytes 2..37, 38 and 40..47 are copied; byte 39 is left as it was in the target.
        copy(2, 32 + 4);
        copy(38, 1);
        copy(40, 8);
        break;
    case 11:
    case 22:
    case 36:
        copy(2, 32);
        break;
    case 23:
    case 27:
        copy(2, 2 + 82);
        break;
    default:
        // These kinds are copied as the whole record. For the others that land here, such as 4,
        // only the first two bytes are taken over.
        if (kind == 8 || kind == 10 || kind >= 37)
            copy(2, kValueRecordSize - 2);
        break;
    }
}

void CurrentUserName(StringPtr out)
{
    RemainingHelperServices& s = TheRemainingHelperServices();
    Str255 name;
    name[0] = 0;
    if (s.ExternalPasswordActive())
        s.ExternalUserName(name);
    else
        s.UsersListName(name);
    // The target needs 81 bytes, the length included. A name of 100 bytes whose bytes 80 and 81
    // form a pair is cut to 79.
    uint8_t n = name[0] > 80 ? 80 : name[0];
    // Never cut a two-byte character in two.
    if (n == 80 && name[0] > 80 && TbTextByteKind(name + 1, 79) == -1)
        n = 79;
    out[0] = n;
    std::memcpy(out + 1, name + 1, n);
}

bool IsDialogLikeWindow(void* window)
{
    ProcessWindowInfo info;
    // A nonzero result from the entry call is a failure and leaves nothing to judge, so the answer
    // is false.
    if (!window || !TheRemainingHelperServices().ProcessWindowEntry(window, &info))
        return false;
    if (info.kind == 2 || info.kind == 3 || info.kind == 8)
        return false;
    // Where the window has a form context, that context's flag decides and the window's own flag
    // is ignored.
    return info.hasFormContext ? info.formContextFlagged : info.flagged;
}
